// Placeholders until the window commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Window commands.
PENDING(change_window_forw, "change-window-forw")
PENDING(change_window_back, "change-window-back")
PENDING(move_window_down, "move-window-down")
PENDING(move_window_up, "move-window-up")
PENDING(window_reposition, "window-reposition")
PENDING(window_split, "window-split")
PENDING(window_delete, "window-delete")
PENDING(window_single, "window-single")
PENDING(window_enlarge, "window-enlarge")
PENDING(window_shrink, "window-shrink")
PENDING(window_link, "window-link")
PENDING(refresh_screen, "refresh-screen")
PENDING(screen_rows, "screen-rows")
WINDOW* other_window() {
  // The result is null however many windows are on the screen, so a caller must test the pointer
  // before following it, and cannot take null to mean that the current window is the only one in
  // window_list.
  not_yet("other window");
  return nullptr;
}

