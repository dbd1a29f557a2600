#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

// Debian's Chromium, run headless on one page and ended, in an empty profile of its own and with
// its own traffic (sync, updates, field trials) off, so it only fetches the page asked for. Runs
// without Chromium's sandbox only as root, where Chromium refuses to start with it.
class HeadlessChromium
{
public:
    // Chromium on PATH ("chromium", as Debian's package installs it), or empty.
    static QString binary();

    // The page's document after it loaded, as Chromium serializes it (--dump-dom). Empty, with
    // `error` set, when Chromium fails or takes longer than a minute.
    static QByteArray dumpDom(const QUrl &url, QString *error);

    // The page as a window of `size` CSS pixels shows it, saved as a PNG at `file`.
    static bool screenshot(const QUrl &url, QSize size, const QString &file, QString *error);

    // The text of the page `html` as Chromium lays it out `size` CSS pixels large: its body's
    // innerText, which leaves out what the page's style hides there and gives each block its own
    // line. The page is served from a loopback server of this call's own, into a frame of that
    // size whose loading a script of the frame's parent reads: the page itself may forbid scripts
    // and framing. Empty, with `error` set, when Chromium fails.
    static QString renderedText(const QByteArray &html, QSize size, QString *error);
};
