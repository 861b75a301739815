#pragma once

#include <span>
#include <string>
#include <vector>

namespace dravello {

// A free face that the office engine puts in the place of faces a document names but this
// platform lacks: the common Chinese, Japanese and Korean ones, each under all its names.
struct FontReplacement {
    const char* face;     // the family that stands in, as fontconfig knows it
    const char* package;  // the Debian package that installs it
    const char* names;    // the faces it stands in for, separated by ';'
};

// How the faces were chosen. The advances of a face decide the line breaks, so the first
// test is the same advances: CJK glyphs one em wide (Hangul too), and Latin letters and
// digits in half-width cells where the original has them (宋体, 黑体, 楷体, 仿宋, 細明體,
// 標楷體, ＭＳ 明朝 and ＭＳ ゴシック; 微软雅黑, 等线, メイリオ and 游ゴシック set Latin
// proportionally). Then the shape, and the line height (宋体: 1.0 em):
// - Song: AR PL UMing CN, a thin Song with half-width Latin on a line of 1.05 em. Noto
//   Serif CJK SC sets Latin proportionally (lower case 12 %, capitals 41 %, digits 10 %
//   wider) on a line of 1.44 em, so it only takes the heavy title Songs. AR PL SungtiL GB
//   draws the same glyphs as UMing CN, for GB 2312 only.
// - Hei: Noto Sans Mono CJK SC, Noto Sans CJK's Hei with half-width Latin as in 黑体;
//   WenQuanYi Zen Hei Mono has the same advances and cruder outlines.
// - Kai: AR PL UKai CN, a brush Kai with half-width Latin (LXGW WenKai is a pen Kai).
// - FangSong: no packaged FangSong has simplified glyphs. cwTeX FangSong lacks 35 % of
//   GB 2312 (们, 这, 国, ...) and sets CJK glyphs 0.92 em wide. Of the faces that have them
//   all, LXGW WenKai comes closest to FangSong's outlines (31 glyphs against cwTeX
//   FangSong's, each scaled to one box: overlap 0.73, its light cut 0.71, AR PL UKai 0.65,
//   the Songs 0.55-0.61); the light cut comes near FangSong's thin strokes, and the Mono
//   cut has half-width Latin.
// - Traditional: the TW and HK cuts of UMing and UKai (all of Big5, half-width Latin).
// - Japanese: IPAMincho and IPAGothic have the half-width Latin of ＭＳ 明朝 and
//   ＭＳ ゴシック, their P cuts are proportional as the ＭＳ Ｐ faces are; Meiryo and Yu
//   Gothic have proportional Latin and tall lines, as Noto Sans CJK JP has.
// - Korean: UnBatang and UnDotum set Hangul one em wide with narrow word spaces; Noto CJK
//   KR's Hangul are 0.92 em (serif 0.97), Nanum's 0.94 em, Baekmuk's word spaces 0.49 em.
//   UnGungseo is a brush face as 궁서 is.
inline constexpr FontReplacement kFontReplacements[] = {
    {"AR PL UMing CN", "fonts-arphic-uming",
     "宋体;SimSun;新宋体;NSimSun;SimSun-ExtB;华文宋体;STSong;方正书宋简体;方正书宋_GBK;"
     "FZShuSong-Z01S"},
    {"Noto Serif CJK SC", "fonts-noto-cjk",
     "华文中宋;STZhongsong;方正小标宋简体;方正小标宋_GBK;FZXiaoBiaoSong-B05S"},
    {"Noto Sans Mono CJK SC", "fonts-noto-cjk", "黑体;SimHei;方正黑体简体;方正黑体_GBK;FZHei-B01S"},
    {"Noto Sans CJK SC", "fonts-noto-cjk",
     "微软雅黑;Microsoft YaHei;Microsoft YaHei UI;Microsoft YaHei Light;等线;DengXian;"
     "等线 Light;DengXian Light;华文黑体;STHeiti;华文细黑;STXihei"},
    {"AR PL UKai CN", "fonts-arphic-ukai",
     "楷体;KaiTi;楷体_GB2312;KaiTi_GB2312;华文楷体;STKaiti;方正楷体简体;方正楷体_GBK;"
     "FZKai-Z03S"},
    {"LXGW WenKai Mono Light", "fonts-lxgw-wenkai",
     "仿宋;FangSong;仿宋_GB2312;FangSong_GB2312;华文仿宋;STFangsong;方正仿宋简体;"
     "方正仿宋_GBK;FZFangSong-Z02S"},
    {"AR PL UMing TW", "fonts-arphic-uming", "細明體;MingLiU;新細明體;PMingLiU"},
    {"AR PL UMing HK", "fonts-arphic-uming", "細明體_HKSCS;MingLiU_HKSCS"},
    {"AR PL UKai TW", "fonts-arphic-ukai", "標楷體;DFKai-SB;BiauKai"},
    {"Noto Sans CJK TC", "fonts-noto-cjk", "微軟正黑體;Microsoft JhengHei;Microsoft JhengHei UI"},
    {"IPAMincho", "fonts-ipafont-mincho", "ＭＳ 明朝;MS Mincho"},
    {"IPAPMincho", "fonts-ipafont-mincho", "ＭＳ Ｐ明朝;MS PMincho"},
    {"IPAGothic", "fonts-ipafont-gothic", "ＭＳ ゴシック;MS Gothic"},
    {"IPAPGothic", "fonts-ipafont-gothic", "ＭＳ Ｐゴシック;MS PGothic;MS UI Gothic"},
    {"Noto Sans CJK JP", "fonts-noto-cjk",
     "メイリオ;Meiryo;Meiryo UI;游ゴシック;Yu Gothic;游ゴシック体;YuGothic;Yu Gothic UI"},
    {"Noto Serif CJK JP", "fonts-noto-cjk", "游明朝;Yu Mincho;游明朝体;YuMincho"},
    {"UnBatang", "fonts-unfonts-core", "바탕;Batang;바탕체;BatangChe"},
    {"UnDotum", "fonts-unfonts-core", "굴림;Gulim;굴림체;GulimChe;돋움;Dotum;돋움체;DotumChe"},
    {"UnGungseo", "fonts-unfonts-core", "궁서;Gungsuh;궁서체;GungsuhChe"},
    {"Noto Sans CJK KR", "fonts-noto-cjk", "맑은 고딕;Malgun Gothic"},
};

// The faces `replacement` stands in for, one by one.
std::vector<std::string> ReplacedNames(const FontReplacement& replacement);

// One line for each replacement whose face fontconfig does not know: the face, its package
// and the names that fall back to the engine's own choice instead.
std::vector<std::string> MissingFaceLines(std::span<const FontReplacement> table);

}  // namespace dravello
