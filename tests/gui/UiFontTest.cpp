// The choice of the interface's one Chinese face, from the desktop's face, the installed
// families and the platform's own Chinese interface faces.
#include "GuiTestSupport.h"
#include "ui/UiFont.h"

using namespace dravello;

namespace {

TEST(ChineseUiFace, DesktopFaceThenThePlatformsOwnThenSansSerif) {
    const QStringList windows{"Microsoft YaHei UI", "Microsoft YaHei", "DengXian", "SimSun"};
    const struct {
        const char* name;
        const char* system;
        bool systemHasChinese;
        QStringList chinese;
        QStringList platformFaces;
        const char* chosen;
    } cases[] = {
        // A Chinese Windows: its interface face has the glyphs.
        {"chinese windows",
         "Microsoft YaHei UI",
         true,
         {"DengXian", "FangSong", "KaiTi", "Microsoft YaHei UI", "SimSun"},
         windows,
         "Microsoft YaHei UI"},
        // An English Windows with the Chinese faces: not the first in the alphabet (a
        // calligraphic one), the system's own, whose names have no "Sans".
        {"english windows",
         "Segoe UI",
         false,
         {"DengXian", "FangSong", "KaiTi", "Microsoft YaHei", "SimSun"},
         windows,
         "Microsoft YaHei"},
        {"windows 7",
         "Segoe UI",
         false,
         {"FangSong", "KaiTi", "SimHei", "SimSun"},
         windows,
         "SimSun"},
        // Faces listed by their Chinese names.
        {"chinese names",
         "Segoe UI",
         false,
         {"仿宋", "微软雅黑", "楷体"},
         {"Microsoft YaHei UI", "微软雅黑"},
         "微软雅黑"},
        // Linux desktops, and Wine, which lists the host's faces.
        {"pan-cjk",
         "DejaVu Sans",
         false,
         {"AR PL UMing CN", "Noto Sans CJK HK", "Noto Sans CJK SC", "Noto Sans Mono CJK SC"},
         {},
         "Noto Sans CJK SC"},
        {"wine",
         "Tahoma",
         false,
         {"Noto Sans CJK JP", "Noto Serif CJK SC"},
         windows,
         "Noto Sans CJK JP"},
        {"no sans", "DejaVu Sans", false, {"AR PL UMing CN"}, {}, "AR PL UMing CN"},
        {"none", "DejaVu Sans", false, {}, {}, "DejaVu Sans"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickChineseUiFamily(QString::fromUtf8(c.system), c.systemHasChinese, c.chinese,
                                      c.platformFaces),
                  QString::fromUtf8(c.chosen))
            << c.name;
}

}  // namespace
