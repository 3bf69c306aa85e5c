// A module whose description is right but whose root object offers no photo editing interface.
#include "platform/photoediting/PhotoEditingExtension.h"

#include <QObject>

class PlainRoot : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KOLVANE_PHOTO_EDITING_EXTENSION_IID FILE "editor.json")
};

#include "PlainRootModule.moc"
