#pragma once

#include <QString>

// The folders and files the studio shares with its own stores and with outside
// tools. Each location is an absolute path, worked out once on first use and
// fixed for the life of the process; reading one creates nothing.
namespace AppPaths {

// The user's home and the agent data tree under ~/.claude.
const QString &home();
const QString &claudeRoot();
const QString &soulsDir();
const QString &curriculumDir();
const QString &learningDir();
const QString &plansDir();
const QString &superpowersDir();
const QString &vaultEmbeddingsDB();
const QString &claudeMd();
const QString &distilledKnowledgeDir();
// ~/.claude/projects/<vault slug>/memory and its parent.
const QString &memoryDir();
const QString &claudeCodeSessionsDir();

// The notes vault under ~/Documents/Claude.
const QString &docsClaudeRoot();
const QString &wikiPersonal();
const QString &wikiWork();
const QString &wikiSystem();
const QString &botInbox();
const QString &dazerorApplyInbox();

// The user's source checkout of the studio and the installed program, as the
// self-revision tools expect them.
const QString &sourceRoot();
const QString &rodozizUvezirMacRoot();
const QString &rodozizUvezirMacSource();
const QString &macAppPath();

// Pictures the chat's image daemon made: ~/Downloads/cast-deliverables/images,
// the literal "Downloads" whatever the desktop calls its download folder.
const QString &generatedImagesDir();

// The studio's own folder: "RodozizUvezir" in the XDG data home. When the data
// home cannot be made, "RodozizUvezir" in $XDG_RUNTIME_DIR instead.
const QString &appSupport();
const QString &appProjectsDir();
const QString &appConversationsDir();
const QString &appSessionsDir();
const QString &claudeCodeArchive();
const QString &appKnowledgeDir();
const QString &appKnowledgePatternsDir();
const QString &appKnowledgeAestheticsDir();
const QString &appKnowledgeHeuristicsDir();

// "-home-me-Documents-Claude" for the home /home/me: the folder name outside
// tools give the vault's project under ~/.claude/projects.
QString vaultSlug(const QString &homePath);

// True when appSupport() is the runtime-folder fallback.
bool appSupportIsFallback();

// Makes sure appSupport() exists and may be trusted. The fallback folder is
// created with mode 700 and refused when it is a symbolic link or belongs to
// another user. False with a reason otherwise.
bool ensureAppSupport(QString *error = nullptr);

// Owner-only modes (600 for files, 700 for folders). A missing item, a foreign
// owner or a read-only volume is ignored: nothing is created, nothing fails.
void tightenPermissions(const QString &filePath);
void tightenDirPermissions(const QString &dirPath);

} // namespace AppPaths
