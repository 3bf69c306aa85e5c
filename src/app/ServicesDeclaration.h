#pragma once

#include "platform/PlistValue.h"

#include <QString>

// The program's services, in the form the file-manager switch reads: a list of dictionaries,
// each with its message ("NSMessage"), its menu title ("NSMenuItem" {"default": title}) and the
// verb of `kolvane --service VERB` that runs it ("KolvaneVerb").
namespace ServicesDeclaration {

PlistValue program();

// The verb a declaration entry runs; empty when it names none.
QString verbOf(const PlistDictionary &entry);

// Whether a verb is one the program answers.
bool isVerb(const QString &verb);

} // namespace ServicesDeclaration
