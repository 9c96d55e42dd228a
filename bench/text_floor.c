/* The text floor: the least a program does that shows a window with a line
 * of text in it. Like the floor (floor.c) it maps a 132x190 window, and while
 * the server maps it, it starts fontconfig as any program does, matches
 * Nubrel's font ("Tahoma" at 11 pixels), opens the face with FreeType and
 * blends the caption into a buffer, which it puts on each exposure. A key
 * press fills the buffer in the other colour, caption and all. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { width = 132, height = 190 };
static uint32_t pixels[width * height];

/* The next code point of a UTF-8 string; advances *s. */
static uint32_t next_code_point(const unsigned char** s) {
  const unsigned char* p = *s;
  uint32_t c = *p++;
  int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
  if (more) c &= 0x3f >> more;
  while (more-- > 0 && (*p & 0xc0) == 0x80) c = (c << 6) | (*p++ & 0x3f);
  *s = p;
  return c;
}

static void draw(FT_Face face, uint32_t background) {
  for (int i = 0; i < width * height; ++i) pixels[i] = background;
  const unsigned char* text = (const unsigned char*)"\xd0\x91\xd1\x80\xd0\xbe\xd1\x81\xd0\xb8\xd1\x82\xd1\x8c "
                                                    "\xd0\xba\xd0\xbe\xd1\x81\xd1\x82\xd0\xb8";
  int pen = 26;
  const int baseline = 170;
  while (*text) {
    const uint32_t c = next_code_point(&text);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned y = 0; y < g->bitmap.rows; ++y) {
      for (unsigned x = 0; x < g->bitmap.width; ++x) {
        const int px = pen + g->bitmap_left + (int)x, py = baseline - g->bitmap_top + (int)y;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        const unsigned a = g->bitmap.buffer[y * (unsigned)g->bitmap.pitch + x];
        uint32_t* d = &pixels[py * width + px];
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const unsigned v = (*d >> shift) & 0xff;
          out |= ((v * (255 - a) + 127) / 255) << shift; /* black text */
        }
        *d = out;
      }
    }
    pen += (int)(g->advance.x >> 6);
  }
}

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fputs("nubrel_text_floor: cannot open the display\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes attrs;
  attrs.background_pixmap = None;
  attrs.event_mask = ExposureMask | KeyPressMask;
  const Window w = XCreateWindow(dpy, RootWindow(dpy, screen), 245, 183, width, height, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attrs);
  XStoreName(dpy, w, "Text floor");
  XClassHint klass = {"text_floor", "TextFloor"};
  XSetClassHint(dpy, w, &klass);
  XWMHints hints;
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(dpy, w, &hints);
  const GC gc = XCreateGC(dpy, w, 0, NULL);
  XMapWindow(dpy, w);
  XFlush(dpy);

  FT_Library library;
  FT_Face face;
  FcChar8* file = NULL;
  int index = 0;
  if (FcInit() != FcTrue || FT_Init_FreeType(&library) != 0) return 1;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)"Tahoma");
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 11.0);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(NULL, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(NULL, pattern, &result);
  if (!found || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) {
    fputs("nubrel_text_floor: no font\n", stderr);
    return 1;
  }
  FcPatternGetInteger(found, FC_INDEX, 0, &index);
  if (FT_New_Face(library, (const char*)file, index, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, 11) != 0) {
    fputs("nubrel_text_floor: cannot open the font\n", stderr);
    return 1;
  }
  const uint32_t colours[2] = {0xd4d0c8, 0x808080};
  int which = 0;
  draw(face, colours[which]);
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), (unsigned)DefaultDepth(dpy, screen), ZPixmap, 0,
                               (char*)pixels, width, height, 32, width * 4);
  for (;;) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == KeyPress) {
      which ^= 1;
      draw(face, colours[which]);
    }
    if ((e.type == Expose && e.xexpose.count == 0) || e.type == KeyPress) {
      XPutImage(dpy, w, gc, image, 0, 0, 0, 0, width, height);
      XFlush(dpy);
    }
  }
}
