/*
 * Reads the comma-separated list of moods into the flags and counts of a Moods.
 */
#include "Moods.h"

#include <cstdlib>
#include <sstream>

namespace recording {

// Clears the old values first. An unknown name stops the parsing, and the moods before it stay
// set.
bool Moods::Parse(const std::string& text, Moods* moods) {
    *moods = {};
    if (text.empty() || text == "-") return true;
    std::istringstream list(text);
    for (std::string mood; std::getline(list, mood, ',');) {
        const std::size_t equals = mood.find('=');
        const std::string name = mood.substr(0, equals);
        // "rejects=3" gives 3; without an equals sign, or with text that is no number, the count
        // is 0.
        const int count = equals == std::string::npos ? 0 : std::atoi(mood.c_str() + equals + 1);
        if (name == "rejects") {
            moods->rejects = count;
        } else if (name == "retrylater") {
            moods->retryLater = count;
        } else if (name == "dialogs") {
            moods->dialogs = true;
        } else if (name == "hang-creation") {
            moods->hangCreation = true;
        } else if (name == "user-opens") {
            moods->userOpens = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace recording
