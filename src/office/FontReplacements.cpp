/*
 * Checks a replacement table against the faces fontconfig lists and words one line for each absent
 * face, splitting its ';'-separated names to say which text is affected.
 */
#include "office/FontReplacements.h"

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace dravello {

namespace {

// Whether fontconfig knows a face of `family` (under any of the family names a face has).
bool FaceInstalled(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A listing holds only faces that match the family, where FcFontMatch would offer a substitute
    // and hide the gap; the null config means the current one.
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    const bool installed = faces && faces->nfont > 0;
    if (faces) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return installed;
}

}  // namespace

std::vector<std::string> ReplacedNames(const FontReplacement& replacement) {
    std::vector<std::string> names;
    std::string_view rest = replacement.names;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        names.emplace_back(rest.substr(0, end));
        // "A;B" gives "A" and leaves "B", whose pass finds no ';' and empties the rest. A trailing
        // ';' adds no name, but "A;;B" yields an empty one.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return names;
}

std::vector<std::string> MissingFaceLines(std::span<const FontReplacement> table) {
    // Keeps table order and stays empty when every face is installed.
    std::vector<std::string> lines;
    for (const FontReplacement& replacement : table) {
        if (FaceInstalled(replacement.face)) continue;
        std::string names;
        for (const std::string& name : ReplacedNames(replacement)) {
            names += (names.empty() ? "" : ", ") + name;
        }
        lines.push_back(std::string("the face \"") + replacement.face +
                        "\" is not installed (Debian package " + replacement.package +
                        "): text in " + names + " gets the engine's fallback face instead");
    }
    return lines;
}

}  // namespace dravello
