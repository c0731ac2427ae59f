import QtQuick
import "../Fleet" as Fleet

Item {}
