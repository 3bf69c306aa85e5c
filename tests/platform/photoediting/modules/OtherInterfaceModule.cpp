// A module of another interface, dressed as a photo editor in its description.
#include <QObject>
#include <QtPlugin>

class OtherInterfaceRoot : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.lowmarsh.kolvane.SomethingElse/1" FILE "other-interface.json")
};

#include "OtherInterfaceModule.moc"
