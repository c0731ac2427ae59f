#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// The platform's privacy requests, one call each, each answering with one
// word. A call may wait as long as the platform's own prompt stays open.
//
// A Linux desktop asks no per-program consent for the microphone, speech
// recognition (done on this machine) or the camera, and has no photo
// library; its backend shows no prompt and reports these facts as they are:
// "not required", "not required", the local-network poke's word,
// "unavailable on this platform", "not required".
class PermissionBackend
{
public:
    virtual ~PermissionBackend() = default;

    virtual QCoro::Task<QString> requestMicrophone() = 0;
    virtual QCoro::Task<QString> requestSpeech() = 0;
    // "probed", "failed: <error>" or "timeout".
    virtual QCoro::Task<QString> pokeLocalNetwork() = 0;
    virtual QCoro::Task<QString> requestPhotos() = 0;
    virtual QCoro::Task<QString> requestCamera() = 0;

    static std::shared_ptr<PermissionBackend> platformDefault();
};
