# The same bytes from every build of one source (packaging/README.md says
# what else sees to it): GNU ld writes the link time into a PE's header
# unless told not to, and then leaves it zero.
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
