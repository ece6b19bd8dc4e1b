// SPDX-License-Identifier: MIT
/* The yardstick for the measurements: a bare ncursesw program that draws a
 * screen like the drill's main window (every one of the 80 x 25 cells with a
 * character and a colour, a title and menu bar in double-byte characters),
 * then blocks for input. A mouse button release changes a few cells (a word
 * of feedback in a box); "q" ends it.
 *
 * Build: cc -O2 bare.c -o bare $(pkg-config --cflags --libs ncursesw)
 */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>
#include <wchar.h>

enum { ROWS = 25, COLS_ = 80 };
enum { WIN_TOP = 2, WIN_LEFT = 9, WIN_HEIGHT = 20, WIN_WIDTH = 62 };

/* Colour numbers as the drill names them (0 black, 1 blue, ... 15 bright
 * white) to the terminal's ANSI order. */
static short ansi(int colour) {
  static const short order[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return (short)(order[colour & 7] + (colour & 8));
}

/* One colour pair per fg/bg combination, made on first use (making it again
 * would mark every cell drawn with it as changed). */
static short pair_of(int fg, int bg) {
  static char made[256];
  const int index = fg * 16 + bg;
  if (!made[index]) {
    init_pair((short)(1 + index), ansi(fg), ansi(bg));
    made[index] = 1;
  }
  return (short)(1 + index);
}

static void put(int row, int col, const wchar_t* text, int fg, int bg) {
  attr_set(A_NORMAL, pair_of(fg, bg), NULL);
  mvaddwstr(row, col, text);
}

static void fill(int top, int left, int height, int width, wchar_t ch, int fg, int bg) {
  const wchar_t cell[2] = {ch, 0};
  attr_set(A_NORMAL, pair_of(fg, bg), NULL);
  for (int r = top; r < top + height; ++r) {
    for (int c = left; c < left + width; ++c) mvaddwstr(r, c, cell);
  }
}

/* A box in the wide-character line drawing a UTF-8 program uses. */
static void frame(int top, int left, int height, int width, int fg, int bg, int double_line) {
  const cchar_t* h = double_line ? WACS_D_HLINE : WACS_HLINE;
  const cchar_t* v = double_line ? WACS_D_VLINE : WACS_VLINE;
  attr_set(A_NORMAL, pair_of(fg, bg), NULL);
  mvhline_set(top, left + 1, h, width - 2);
  mvhline_set(top + height - 1, left + 1, h, width - 2);
  mvvline_set(top + 1, left, v, height - 2);
  mvvline_set(top + 1, left + width - 1, v, height - 2);
  mvadd_wch(top, left, double_line ? WACS_D_ULCORNER : WACS_ULCORNER);
  mvadd_wch(top, left + width - 1, double_line ? WACS_D_URCORNER : WACS_URCORNER);
  mvadd_wch(top + height - 1, left, double_line ? WACS_D_LLCORNER : WACS_LLCORNER);
  mvadd_wch(top + height - 1, left + width - 1, double_line ? WACS_D_LRCORNER : WACS_LRCORNER);
}

static void draw_screen(void) {
  fill(0, 0, ROWS, COLS_, L'#', 11, 4);
  fill(WIN_TOP, WIN_LEFT, WIN_HEIGHT, WIN_WIDTH, L' ', 8, 7);
  frame(WIN_TOP, WIN_LEFT, WIN_HEIGHT, WIN_WIDTH, 8, 7, 0);
  fill(WIN_TOP, WIN_LEFT, 1, WIN_WIDTH, L' ', 15, 1);
  put(WIN_TOP, WIN_LEFT + 1, L"[-]", 15, 1);
  put(WIN_TOP, WIN_LEFT + 22, L"ぬぺろの　もきさる", 15, 1);
  put(WIN_TOP, WIN_LEFT + WIN_WIDTH - 7, L"[v][^]", 15, 1);
  fill(WIN_TOP + 1, WIN_LEFT + 1, 1, WIN_WIDTH - 2, L' ', 0, 7);
  put(WIN_TOP + 1, WIN_LEFT + 2, L"せつめい  たしざん  ひきざん  こんごう", 0, 7);
  frame(18, 57, 3, 12, 0, 7, 1);
  put(19, 60, L"おわり", 0, 7);
}

/* The answer to a click: a word in a box, alternating with blanks. */
static void toggle_feedback(void) {
  static int shown = 0;
  shown = !shown;
  put(10, 30, shown ? L"ヨロシイ" : L"        ", 0, shown ? 12 : 7);
}

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, NULL);
  mouseinterval(0);

  draw_screen();
  refresh();
  for (;;) {
    const int key = getch();
    if (key == 'q') break;
    MEVENT event;
    if (key == KEY_MOUSE && getmouse(&event) == OK && (event.bstate & BUTTON1_RELEASED)) {
      toggle_feedback();
      refresh();
    }
  }
  endwin();
  return 0;
}
