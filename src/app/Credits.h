#pragma once

#include <QString>

// What the program states about itself wherever it names its version.
namespace Credits {

// The short version (else "Kolvane Beta"), then " (build <build or ?>)".
QString versionString();

} // namespace Credits
