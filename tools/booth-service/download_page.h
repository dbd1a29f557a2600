#pragma once

#include <string>

// The page a guest's phone opens from the QR code: the strip and a button that saves it.
std::string downloadPage(const std::string &id, const std::string &file);
// The page for a strip that is not (or not yet) uploaded.
std::string missingStripPage();
