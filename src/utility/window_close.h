#pragma once

// Who asks the kiosk window to close.
enum class WindowClose
{
    Plain,      // the operator (or the system)
    Deliberate, // a program that replaces or removes the kiosk: its installer or uninstaller
};
