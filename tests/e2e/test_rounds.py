# SPDX-License-Identifier: MIT
"""Whole rounds in the drill window as a child plays them: problems asked for
with ようい　どん, read off the screen and answered on the tiles, with the
feedback, the progress boxes, the time and the score they leave; by mouse and
by keyboard."""

import re
import time
import unittest

import tmuxdriver
from drill_play import DRILL_WINDOW, MAIN_WINDOW, QUIT, START, Drill
from tmuxdriver import (BLUE, BRIGHT_WHITE, CYAN, DARK_GREY, GREEN, LIGHT_CYAN, LIGHT_MAGENTA,
                        LIGHT_RED, RED, WHITE, YELLOW, Program)

MAIN_CAPTION = "ぬぺろの　もきさる"

PRAISE = "。よくできました。かんしんです。"
ENCOURAGEMENT = "。 つぎは　がんばりましょう。"


def additions_up_to(n):
    return lambda a, op, b: op == "+" and 1 <= b and a + b <= n


def subtractions_up_to(n):
    return lambda a, op, b: op == "-" and 1 <= b < a <= n


def mixed(a, op, b):
    # All the additions up to 10, and the subtractions from at most 9.
    return additions_up_to(10)(a, op, b) or subtractions_up_to(9)(a, op, b)


# menu title, menu item, the drill window's caption, the problems of the set
SETS = [
    ("たしざん", "７までのたしざん", "７までのたしざん", additions_up_to(7)),
    ("ひきざん", "１０までのひきざん", "１０までのひきざん", subtractions_up_to(10)),
    ("こんごう", "１０までのこんごう", "たしざんとひきざん", mixed),
]


def focused(screen, box):
    """A focused button is drawn with a double frame."""
    return screen.cell(box.top, box.left).ch == "╔"


class Rounds(unittest.TestCase):

    def open_round(self, drill, menu, item, caption):
        """Chooses the set and checks the drill window opens on a fresh round."""
        screen = drill.choose(menu, item)
        title_bar = screen.text_at(DRILL_WINDOW.top, DRILL_WINDOW.left, DRILL_WINDOW.width)
        self.assertEqual(title_bar.strip(" []-v^"), caption, screen.dump())
        self.assertEqual(drill.shown_problem(screen), "")
        self.assertEqual([drill.progress(i, screen)[::2] for i in range(10)], [("", WHITE)] * 10)
        self.assertEqual(drill.score(screen)[::2], ("", WHITE))
        self.assertEqual(drill.feedback(screen), ("", WHITE))
        self.assertIsNone(drill.time_label(screen))
        self.assertTrue(focused(screen, START), screen.dump())
        return screen

    def check_presented(self, drill, screen, i, problem, problems_of_set):
        self.assertTrue(problems_of_set(*problem), f"problem {problem} is not of the set")
        self.assertEqual(drill.progress(i, screen), (f" {i + 1}", LIGHT_RED, BRIGHT_WHITE))
        self.assertEqual(drill.feedback(screen), ("", WHITE))
        # The tenth problem hides ようい　どん: no more can be asked for.
        self.assertEqual(screen.contains("ようい　どん"), i < 9, screen.dump())

    def check_right(self, drill, screen, i):
        self.assertEqual(drill.feedback(screen), ("ヨロシイ", LIGHT_RED))
        self.assertEqual(drill.progress(i, screen)[::2], (f" {i + 1}", CYAN))

    def check_results(self, drill, screen, score, colours, seconds):
        text, fg, bg = drill.score(screen)
        self.assertEqual(text, score, screen.dump())
        self.assertEqual((fg, bg), colours)
        caption, fg, bg, width = drill.time_label(screen)
        match = re.fullmatch(r"　([０-９]+)びょう", caption)
        self.assertIsNotNone(match, caption)
        shown = int(match[1].translate(str.maketrans("０１２３４５６７８９", "0123456789")))
        # Both ends are rounded to whole seconds.
        self.assertTrue(seconds - 1.5 <= shown <= seconds + 1, (shown, seconds))
        self.assertEqual((fg, bg), (YELLOW, LIGHT_MAGENTA))
        self.assertEqual(width, 2 * len(caption) + 2, "the label fits its caption and frame")
        self.assertTrue(focused(screen, QUIT), screen.dump())

    def check_main_window_on_drill_desktop(self, prog):
        """After a round the main window is back, on the drill's "%" desktop."""
        prog.wait_for(lambda s: (s.find(MAIN_CAPTION) or (None,))[0] == MAIN_WINDOW.top, what="the main window")
        screen = prog.wait_stable()
        self.assertFalse(screen.contains("ようい　どん"), screen.dump())
        wrong = [(r, c) for r in range(screen.height) for c in range(screen.width)
                 if not MAIN_WINDOW.inside(r, c)
                 and (screen.cell(r, c).ch, *screen.colours(r, c)) != ("%", CYAN, DARK_GREY)]
        self.assertEqual(wrong, [], screen.dump())

    def check_tile_without_problem(self, drill, results):
        """A tile clicked with no problem on display is a wrong answer, even
        after the results: the last box turns to missed, the score stays."""
        drill.click_tile(1)
        screen = drill.wait(lambda s: drill.feedback(s)[0] == "モウイチド", what="モウイチド")
        self.assertEqual(drill.feedback(screen), ("モウイチド", LIGHT_CYAN))
        self.assertEqual(drill.progress(9, screen)[2], BLUE)
        self.assertEqual(drill.score(screen), drill.score(results))
        self.assertEqual(drill.time_label(screen), drill.time_label(results))

    def leave_and_end(self, prog):
        prog.click_text("おわり")
        self.assertEqual(prog.wait_exit(), 0)
        prog.check_terminal_given_back()


    def test_whole_rounds_by_mouse(self):
        for menu, item, caption, problems_of_set in SETS:
            with self.subTest(item), Program(tmuxdriver.BINARY) as prog:
                prog.wait_for_text(MAIN_CAPTION)
                drill = Drill(prog)
                self.open_round(drill, menu, item, caption)
                began = time.monotonic()
                problems = []
                for i in range(10):
                    problem = drill.start()
                    self.check_presented(drill, drill.screen(), i, problem, problems_of_set)
                    problems.append(problem)
                    self.check_right(drill, drill.answer_right(), i)
                screen = drill.screen()
                self.assertEqual(len(set(problems)), 10, problems)
                self.check_results(drill, screen, "　１００てん" + PRAISE, (BRIGHT_WHITE, RED),
                                   time.monotonic() - began)
                self.assertEqual([drill.progress(i, screen)[2] for i in range(10)], [CYAN] * 10)
                self.check_tile_without_problem(drill, screen)

                prog.click(*QUIT.centre)
                self.check_main_window_on_drill_desktop(prog)
                self.leave_and_end(prog)

    def test_wrong_first_answers_count_against_the_score(self):
        # problems (1-10) first answered wrong, the score shown, its colours
        cases = [
            ({2, 5, 9}, "　７０てん" + ENCOURAGEMENT, (YELLOW, GREEN)),
            ({1, 10}, "　８０てん" + PRAISE, (BRIGHT_WHITE, RED)),
            (set(range(1, 11)), "　０てん" + ENCOURAGEMENT, (YELLOW, GREEN)),
        ]
        for missed, score, colours in cases:
            with self.subTest(missed=sorted(missed)), Program(tmuxdriver.BINARY) as prog:
                prog.wait_for_text(MAIN_CAPTION)
                drill = Drill(prog)
                self.open_round(drill, "ひきざん", "６までのひきざん", "６までのひきざん")
                began = time.monotonic()
                for i in range(10):
                    problem = drill.start()
                    if i + 1 in missed:
                        self.check_missed(drill, drill.answer_wrong(), i, problem)
                    self.check_right(drill, drill.answer_right(), i)
                self.check_results(drill, drill.screen(), score, colours, time.monotonic() - began)
                prog.click(*QUIT.centre)
                self.check_main_window_on_drill_desktop(prog)
                self.leave_and_end(prog)

    def check_missed(self, drill, screen, i, problem):
        self.assertEqual(drill.feedback(screen), ("モウイチド", LIGHT_CYAN))
        self.assertEqual(drill.progress(i, screen), (f" {i + 1}", LIGHT_RED, BLUE))
        # The problem stays for another try, also the tenth: no results yet.
        self.assertEqual(drill.problem(screen), problem)
        self.assertEqual(drill.score(screen)[0], "")
        self.assertIsNone(drill.time_label(screen))

    def test_keyboard_asks_for_problems_and_leaves(self):
        with Program(tmuxdriver.BINARY) as prog:
            prog.wait_for_text(MAIN_CAPTION)
            drill = Drill(prog)

            # Enter presses ようい　どん, which has the focus again after each
            # right answer; Tab moves it to おわり, and Enter there leaves.
            self.open_round(drill, "たしざん", "５までのたしざん", "５までのたしざん")
            for i in range(2):
                problem = drill.start(by_key=True)
                self.check_presented(drill, drill.screen(), i, problem, additions_up_to(5))
                screen = drill.answer_right()
                self.assertTrue(focused(screen, START), screen.dump())
            prog.send_keys("Tab")
            prog.wait_for(lambda s: focused(s, QUIT) and not focused(s, START), what="the focus on おわり")
            prog.send_keys("Enter")
            self.check_main_window_on_drill_desktop(prog)

            # A whole round by Enter; the results put the focus on おわり.
            self.open_round(drill, "たしざん", "５までのたしざん", "５までのたしざん")
            began = time.monotonic()
            for i in range(10):
                drill.start(by_key=True)
                drill.answer_right()
            self.check_results(drill, drill.screen(), "　１００てん" + PRAISE, (BRIGHT_WHITE, RED),
                               time.monotonic() - began)
            prog.send_keys("Enter")
            self.check_main_window_on_drill_desktop(prog)

            # The next round starts fresh, the results gone.
            self.open_round(drill, "たしざん", "５までのたしざん", "５までのたしざん")
            prog.click(*QUIT.centre)
            self.check_main_window_on_drill_desktop(prog)
            self.leave_and_end(prog)

    def test_digit_keys_answer_with_keys_and_only_then(self):
        # how the program is started, whether digits answer
        cases = [({"args": ["--keys"]}, True), ({"env": {"MOKISARU_KEYS": "1"}}, True), ({}, False)]
        for options, answers in cases:
            with self.subTest(options=options), Program(tmuxdriver.BINARY, **options) as prog:
                prog.wait_for_text(MAIN_CAPTION)
                drill = Drill(prog)
                self.open_round(drill, "たしざん", "５までのたしざん", "５までのたしざん")
                problem = drill.start(by_key=True)
                answer = drill.answer()
                prog.type_text(str((answer + 1) % 10))  # a wrong one first
                if answers:
                    prog.wait_for(lambda s: drill.feedback(s) == ("モウイチド", LIGHT_CYAN), what="モウイチド")
                    prog.type_text(str(answer % 10))
                    prog.wait_for(lambda s: drill.feedback(s) == ("ヨロシイ", LIGHT_RED), what="ヨロシイ")
                else:
                    prog.type_text(str(answer % 10))
                    screen = prog.wait_stable()
                    self.assertEqual(drill.feedback(screen)[0], "")
                    self.assertEqual(drill.problem(screen), problem, "still on display, unanswered")
                    self.assertEqual(drill.progress(0, screen)[2], BRIGHT_WHITE)
                prog.click(*QUIT.centre)
                self.check_main_window_on_drill_desktop(prog)
                self.leave_and_end(prog)


if __name__ == "__main__":
    tmuxdriver.main()
