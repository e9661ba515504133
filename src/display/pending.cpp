// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Display mode commands and printing.
PENDING(display_ascii, "display-ascii")
PENDING(display_ebcdic, "display-ebcdic")
PENDING(display_hex, "display-hex")
PENDING(display_octal, "display-octal")
PENDING(display_decimal, "display-decimal")
PENDING(display_binary, "display-binary")
PENDING(display_float, "display-float")
PENDING(display_bytes, "display-bytes")
PENDING(display_words, "display-words")
PENDING(display_double_words, "display-double-words")
PENDING(display_swap_order, "display-swap-order")
PENDING(display_byte_shift, "display-byte-shift")
PENDING(print_mark_to_cursor, "print-mark-to-cursor")

