// The font replacement table: every stand-in face is installed (scripts/setup installs
// their packages), no name stands twice, and a missing face is named with its package.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "office/FontReplacements.h"

using namespace dravello;

namespace {

TEST(FontReplacementsTest, EveryStandInFaceIsInstalled) {
    for (const std::string& line : MissingFaceLines(kFontReplacements)) ADD_FAILURE() << line;
}

TEST(FontReplacementsTest, NoFaceNameStandsTwice) {
    std::set<std::string> seen;
    for (const FontReplacement& replacement : kFontReplacements) {
        for (const std::string& name : ReplacedNames(replacement)) {
            EXPECT_FALSE(name.empty()) << replacement.face;
            EXPECT_TRUE(seen.insert(name).second) << name;
        }
    }
}

TEST(FontReplacementsTest, AMissingFaceIsNamedWithItsPackageAndTheFacesItStandsFor) {
    const FontReplacement table[] = {{"AR PL UMing CN", "fonts-arphic-uming", "宋体"},
                                     {"No Such Face", "fonts-nowhere", "宋体;SimSun"}};
    const std::vector<std::string> lines = MissingFaceLines(table);
    ASSERT_EQ(lines.size(), 1u);
    for (const char* part : {"\"No Such Face\"", "fonts-nowhere", "宋体, SimSun"}) {
        EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
    }
}

}  // namespace
