#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Registers a Qt Test class with the folder's test program:
//     DZ_TEST(NotificationCenterTest)
// at the start of a line, after the class. Each class runs as its own CTest case
// (`--class NotificationCenterTest`), with a fresh temporary home.
namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
bool add(const char *name, Factory factory);
} // namespace TestRegistry

#define DZ_TEST(Class)                                                                             \
    static const bool dzRegistered##Class = TestRegistry::add(#Class, [] {                         \
        return std::unique_ptr<QObject>(new Class);                                                \
    });
