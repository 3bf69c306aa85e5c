// A module of the photo editing interface that names another principal class.
#include "platform/photoediting/PhotoEditingExtension.h"

#include <QObject>

class OtherClassRoot : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KOLVANE_PHOTO_EDITING_EXTENSION_IID FILE "other-class.json")
};

#include "OtherClassModule.moc"
