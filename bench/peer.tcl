# A peer for the start-up comparison: the same window made with Tk, a frame
# with a label standing in for the picture, and a button.
wm title . "Tk peer"
frame .panel -relief raised -borderwidth 2 -width 97 -height 105
label .panel.face -text "?"
place .panel.face -relx 0.5 -rely 0.5 -anchor center
button .roll -text "Бросить кости" -command {.panel.face configure -text [expr {int(rand() * 6) + 1}]}
pack .panel -padx 8 -pady 8
pack .roll -padx 8 -pady 4
focus .roll
