#pragma once

// Settings on a fresh defaults domain for the colour controls' tests, and a shown window to
// hold the control under test.

#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "support/Waiting.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class ControlsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts `widget` into a shown, active window at a fixed place.
    void showInWindow(QWidget *widget);
    // The string stored under a key, none when absent.
    std::optional<QString> stored(const char *key) const;

    std::unique_ptr<DefaultsStore> store;
    std::unique_ptr<ToolSettings> settings;
    std::unique_ptr<QWidget> window;
};
