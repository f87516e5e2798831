// placeholder until the plain host lands
#include "platform/plain/plain_host.h"
namespace platform::plain {
struct PlainHost::Impl {};
PlainHost::PlainHost(int, int, SignalWatcher*) {}
PlainHost::~PlainHost() = default;
void PlainHost::show(const console::Screen&) {}
console::Key PlainHost::waitKey() { return {console::KeyCode::EndOfInput}; }
void PlainHost::lineEnding(const console::Screen&, int) {}
void PlainHost::clearing(const console::Screen&) {}
void PlainHost::cursorPlaced() {}
void PlainHost::finish(const console::Screen&) {}
int PlainHost::interruptStatus() const { return 130; }
}  // namespace platform::plain
