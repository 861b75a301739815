#include "ui/UiTexts.h"

namespace dravello {

UiTexts& TheUiTexts() {
    static UiTexts texts;
    return texts;
}

}  // namespace dravello
