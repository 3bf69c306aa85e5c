#pragma once

#include <gtest/gtest.h>

class QFileDialog;

// Whether a file dialog's detail view shows its columns (name, size, type, date) whole: each
// at least as wide as what it holds, and all of them in view without scrolling. Waits for the
// folder's listing first; fails when the dialog lists nothing.
::testing::AssertionResult columnsShowWhole(QFileDialog &dialog);
