#pragma once

#include <QObject>
#include <QUrl>

// The overlord figure's body image, "avatar-body.png" in "Cast/overlord" of
// the resource bundle: looked up and decoded once per process. A candidate
// that exists but does not decode gives way to the next one; with none, the
// figure draws its black fill for the rest of the process.
class OverlordBodyImage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url CONSTANT)
public:
    explicit OverlordBodyImage(QObject *parent = nullptr);

    // Empty when no candidate decodes.
    static QUrl url();
    // Forgets the answer, for tests that change the bundle.
    static void forget();
};
