#pragma once

// Makes the chat pane's C++ side reachable from QML under the module
// "RodozizUvezir": the per-pane state `ChatPaneState` and the singleton
// `ChatViewText` (bubble texts and file actions). Safe to call repeatedly.
void registerChatViewQmlTypes();
