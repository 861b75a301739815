#include "office-host/EngineWarmUp.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <type_traits>

#include "office/FontReplacements.h"

namespace dravello {

namespace {

// The language tag library the office links (its C interface, looked up at run time: where
// the library or a function is missing, the office loads the database itself as before).
struct LanguageTagLibrary {
    void (*initialize)();  // takes a lasting reference on the databases
    void* (*newTag)();
    int (*parse)(void* tag, const char* text, void** error);
    char* (*canonicalize)(void* tag, void** error);
    void (*unrefTag)(void* tag);
    void (*unrefError)(void* error);

    bool open() {
        // Opened now, on the main thread, before the office's libraries: the warm-up thread
        // then never waits for the loader while they load.
        void* library = dlopen("liblangtag.so.1", RTLD_LAZY);
        if (!library) return false;
        const auto find = [library](auto* function, const char* name) {
            *function = reinterpret_cast<std::remove_reference_t<decltype(*function)>>(
                dlsym(library, name));
            return *function != nullptr;
        };
        return find(&initialize, "lt_db_initialize") && find(&newTag, "lt_tag_new") &&
               find(&parse, "lt_tag_parse") && find(&canonicalize, "lt_tag_canonicalize") &&
               find(&unrefTag, "lt_tag_unref") && find(&unrefError, "lt_error_unref");
    }

    // The office's check of a tag: parsed and made canonical, which reads every database it
    // needs.
    void load(const std::string& languageTag) const {
        initialize();
        void* tag = newTag();
        void* error = nullptr;
        if (parse(tag, languageTag.c_str(), &error)) free(canonicalize(tag, &error));
        if (error) unrefError(error);
        unrefTag(tag);
    }
};

}  // namespace

EngineWarmUp::EngineWarmUp(std::string languageTag) {
    LanguageTagLibrary library;
    const bool opened = library.open();
    m_thread = std::thread([library, opened, languageTag = std::move(languageTag)] {
        // A face of the profile's replacement table that is missing is said in the log (this
        // process's stderr): the engine itself falls back without a word.
        for (const std::string& line : MissingFaceLines(kFontReplacements))
            std::cerr << "dravello-office: " << line << '\n';
        if (opened) library.load(languageTag);
    });
}

EngineWarmUp::~EngineWarmUp() {
    wait();
}

void EngineWarmUp::wait() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace dravello
