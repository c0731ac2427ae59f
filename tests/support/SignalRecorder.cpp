/*
 * Connects every signal of the watched object, inherited ones included, to one slot that appends
 * the emitted signal's name, looked up in the sender's meta-object.
 */
#include "SignalRecorder.h"

#include <QMetaMethod>

SignalRecorder::SignalRecorder(QObject *watched)
{
    const QMetaObject *meta = watched->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        const QByteArray name = method.name();
        if (name == "destroyed" || name == "objectNameChanged")
            continue;
        // Direct, so each name is recorded during the emission itself, in emission order.
        connect(watched, method, this, slot, Qt::DirectConnection);
    }
}

void SignalRecorder::record()
{
    const QObject *from = sender();
    const int index = senderSignalIndex();
    if (from && index >= 0)
        m_names << QString::fromLatin1(from->metaObject()->method(index).name());
}
