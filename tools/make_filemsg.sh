#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the help file filemsg.msg at the repository root from the text
# below: Shift-JIS, CR LF line ends, every line at most 63 bytes so that it
# fits the how-to-use box without wrapping. Edit the text here, then run
# this script and commit both.
set -euo pipefail
cd "$(dirname "$0")/.."

out=filemsg.msg
max_bytes=63

iconv -f UTF-8 -t CP932 <<'TEXT' | LC_ALL=C sed 's/$/\r/' >"$out.tmp"
　　　　　「ぬぺろの　もきさる」の　つかいかた

■　もんだいを　えらぼう
　うえの　「たしざん」「ひきざん」「こんごう」を　マウスで
　おすと　もんだいの　なまえが　でて　きます。
　すきな　ものを　ひとつ　えらんで　おしてね。

■　もんだいを　とこう
　「ようい　どん」を　おすと　もんだいが　ひとつ　でます。
　こたえの　かずの　ボタンを　マウスで　おしてね。
　あたって　いたら　「ヨロシイ」が　でます。
　ちがって　いたら　「モウイチド」。もういちど　かんがえよう。
　「ヨロシイ」が　でたら　また　「ようい　どん」を　おそう。

■　１０もん　できたら
　かかった　じかんと　てんすうが　でます。
　「おわり」を　おすと　はじめの　まどに　もどります。

■　やめる　ときは
　はじめの　まどの　「おわり」を　おしてね。

■　この　まどは
　やじるしの　キーで　したまで　よめます。
　「わかりました」を　おすと　もどります。

───────────────────────────────
【おうちの方へ】
　５から１０までの数の　たし算と　ひき算の練習です。
　１回に１０問、選んだ範囲から　ばらばらに出されます。
　答えは　画面の数字のボタンを　マウスで押して選びます。
　１回目で正しく答えた問題ごとに１０点、１００点満点です。
　８０点以上だと　ほめる言葉が出ます。
　この説明は　filemsg.msg というファイルから読んでいます。
　インストールしたプログラムは　いっしょに入ったファイル
　（パッケージは /usr/share/mokisaru/filemsg.msg）を読みます。
　プログラムを始めるフォルダに　filemsg.msg があれば
　そちらを先に読むので、書きかえたものを置くこともできます。
TEXT

# Every line must fit the box; the check counts bytes, not characters.
if LC_ALL=C awk -v max="$max_bytes" '{ sub(/\r$/, ""); if (length($0) > max) { print "line " NR ": " length($0) " bytes" > "/dev/stderr"; bad = 1 } } END { exit !bad }' "$out.tmp"; then
  rm -f "$out.tmp"
  echo "lines longer than $max_bytes bytes" >&2
  exit 1
fi
mv "$out.tmp" "$out"
echo "$out: $(LC_ALL=C wc -l <"$out") lines"
