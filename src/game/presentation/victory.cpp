#include "console/console.h"
#include "game/presentation/presentation.h"

namespace game::presentation {

void runVictory(console::Console& console, LetterList& letters) {
    console.clearScreen();
    showFallingTitle(console, letters);
    slideTogether(console, "CONQ", "UERED", 34, 73);
    console.playTone(600, 1);
    console.queueEnd();
}

}  // namespace game::presentation
