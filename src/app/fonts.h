#pragma once

#include <QFont>

// The dialog fonts at 9 pt. Each names the Windows face first and then the
// installed stand-ins, so that kana and kanji all come from one face.
QFont PGothicFont();  // "ＭＳ Ｐゴシック": IPAPGothic, then Noto Sans CJK JP
QFont GothicFont();   // "ＭＳ ゴシック": IPAGothic, then the system's fixed-pitch font
