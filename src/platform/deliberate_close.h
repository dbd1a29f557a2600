#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

// How a program that closes the kiosk on purpose says so. The installer and the uninstaller
// close the running kiosk to replace or remove it, and such a close must not start a downloaded
// update (a close without the word, the operator's, does). On Windows they send the kiosk's
// window the registered window message named below (RegisterWindowMessageW; wParam and lParam
// 0) right before WM_CLOSE, and the kiosk answers it with 1; an older kiosk answers 0. Any other
// program that ends the kiosk on purpose does the same. Elsewhere no such message exists.
inline constexpr wchar_t deliberateCloseMessageName[] = L"FennicKioskDeliberateClose";

// Hears that message among the application's native window messages and calls `heard`. It
// installs itself into the application for as long as it lives (create it after the
// application); on systems other than Windows it hears nothing.
class DeliberateCloseListener final : public QAbstractNativeEventFilter
{
public:
    explicit DeliberateCloseListener(std::function<void()> heard);
    ~DeliberateCloseListener() override;
    DeliberateCloseListener(const DeliberateCloseListener &) = delete;
    DeliberateCloseListener &operator=(const DeliberateCloseListener &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::function<void()> m_heard;
    unsigned int m_message = 0; // the registered message's number; 0 where there is none
};
