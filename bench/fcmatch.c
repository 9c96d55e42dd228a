/* One start-up cost alone: what Nubrel asks fontconfig for its window's font
 * (initialise, then match "Tahoma" at 11 pixels), timed from main(). */
#include <fontconfig/fontconfig.h>
#include <stdio.h>
#include <time.h>

/* Times fontconfig's start-up and one font match from a single monotonic start. ms_since gives the
   milliseconds since t0, and init_ms is read right after FcInit. The match time is the later
   elapsed time minus init_ms, so it also covers building the pattern and substituting. */
static double ms_since(const struct timespec* t0) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)(t.tv_sec - t0->tv_sec) * 1e3 + (double)(t.tv_nsec - t0->tv_nsec) / 1e6;
}

int main(void) {
  struct timespec t0;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  if (FcInit() != FcTrue) return 1;
  const double init_ms = ms_since(&t0);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)"Tahoma");
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 11.0);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(NULL, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(NULL, pattern, &result);
  const double match_ms = ms_since(&t0) - init_ms;
  FcChar8* file = NULL;
  /* file stays NULL when no match came back, and the output then shows "(none)". */
  if (found) FcPatternGetString(found, FC_FILE, 0, &file);
  printf("FcInit %.3f ms, FcFontMatch %.3f ms, %s\n", init_ms, match_ms, file ? (const char*)file : "(none)");
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(pattern);
  return 0;
}
