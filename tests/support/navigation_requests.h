#pragma once

#include <QSignalSpy>
#include <QStringList>

// The navigator's requests recorded by a spy on Navigator::navigationRequested, each as
// "screen transition", e.g. "PrintAndQrScreen FadeRoute".
QStringList requestsOf(const QSignalSpy &navigation);
