/* A host built against an installed Queltah: it runs a whole analysis of the
 * input named by its first argument and checks the library's version
 * against the installed header's. Exits non-zero on a fault. */
#include <stdio.h>

#include "queltah.h"

int main(int argc, char **argv) {
  int version = 0;
  int code;
  char text[128];
  if (argc != 3) {
    fprintf(stderr, "usage: host INPUT REPORT\n");
    return 2;
  }
  if (TKgetversion(&version) != 0 || version != TK_VERSION) {
    fprintf(stderr, "host: library version %d, header %d\n", version, TK_VERSION);
    return 1;
  }
  code = TKquelta(argv[1], argv[2], "", NULL);
  if (code > 100) {
    TKgeterror(code, text, (int)sizeof text);
    fprintf(stderr, "host: analysis failed with %d\n", code);
    return 1;
  }
  printf("host: analysis done (%d)\n", code);
  return 0;
}
