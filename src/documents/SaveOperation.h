#pragma once

// Save writes the document to its own file; Save As to a new file it then belongs to; Save To
// writes a copy and leaves the document as it is.
enum class SaveOperation { save, saveAs, saveTo };
