#pragma once

#include <QString>

// Sends a command with a tag the way its menu item would: a fresh action of the command form
// carrying the tag goes to the command router as the sender and is deleted afterwards, so the
// handler treats a button exactly like the item with the same tag. False when nobody answered.
bool sendTaggedAction(const QString &selector, int tag);
