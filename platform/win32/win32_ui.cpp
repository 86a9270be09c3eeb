// Message boxes. Every call is recorded. The answer is a scripted one when a test gave one,
// else the display's when it installed a handler, else the box's default button (the one that
// Enter presses), so nothing blocks without a display.
#include <deque>
#include <mutex>

#include "platform/win32/win32_display.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_testing.h"

namespace {

struct MessageBoxState {
    std::mutex mutex;
    std::vector<win32::testing::MessageBoxCall> calls;
    std::deque<int> answers;
    win32::display::MessageBoxHandler handler;
};

MessageBoxState& MessageBoxes() {
    static MessageBoxState* state = new MessageBoxState;
    return *state;
}

// The button that MB_DEFBUTTONn selects among the buttons of the box's type.
int DefaultButton(UINT type) {
    static const std::vector<int> kButtons[] = {
        {IDOK},                              // MB_OK
        {IDOK, IDCANCEL},                    // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
        {IDYES, IDNO},                       // MB_YESNO
        {IDRETRY, IDCANCEL},                 // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
    };
    const UINT kind = type & MB_TYPEMASK;
    if (kind >= sizeof(kButtons) / sizeof(kButtons[0])) return IDOK;
    const std::vector<int>& buttons = kButtons[kind];
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const char* text = lpText != nullptr ? lpText : "";
    const char* caption = lpCaption != nullptr ? lpCaption : "Error";
    win32::display::MessageBoxHandler handler;
    {
        MessageBoxState& state = MessageBoxes();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.calls.push_back({hWnd, text, caption, uType});
        if (!state.answers.empty()) {
            const int answer = state.answers.front();
            state.answers.pop_front();
            return answer;
        }
        handler = state.handler;
    }
    if (handler) return handler(hWnd, text, caption, uType);
    return DefaultButton(uType);
}

namespace win32::testing {

std::vector<MessageBoxCall> TakeMessageBoxes() {
    MessageBoxState& state = MessageBoxes();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<MessageBoxCall> calls;
    calls.swap(state.calls);
    return calls;
}

void ScriptMessageBoxAnswers(std::vector<int> answers) {
    MessageBoxState& state = MessageBoxes();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.answers.assign(answers.begin(), answers.end());
}

}  // namespace win32::testing

namespace win32::display {

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxState& state = MessageBoxes();
    std::lock_guard<std::mutex> lock(state.mutex);
    MessageBoxHandler previous = std::move(state.handler);
    state.handler = std::move(handler);
    return previous;
}

}  // namespace win32::display
