#pragma once

#include <QString>
#include <QStringList>

namespace dravello {

// Every text of the desktop program's interface, in one place. The record exists for the
// whole process; only `fontFace` changes (the main window fills it when it opens).
struct UiTexts {
    // Face name of all painted text of the main window and the about box.
    QString fontFace;

    // Button captions.
    QString addFilesText = QStringLiteral("添加文件");
    QString addFolderText = QStringLiteral("添加目录");
    QString removeFileText = QStringLiteral("移除文件");
    QString clearListText = QStringLiteral("清空列表");
    QString startText = QStringLiteral("开始转换");
    QString aboutUsText = QStringLiteral("关于我们");
    QString changeDirText = QStringLiteral("修改目录");
    QString openDirText = QStringLiteral("打开目录");
    QString websiteText = QStringLiteral("访问官网");
    QString aboutWebsiteText = QStringLiteral("访问官网");
    QString aboutShopText = QStringLiteral("访问官方淘宝店");

    // Labels and the settings group.
    QString imageSizeLabel = QStringLiteral("图片尺寸:");
    QString imageFormatLabel = QStringLiteral("图片格式:");
    QString outputDirLabel = QStringLiteral("输出目录:");
    QString suiteLabel = QStringLiteral("版本选择：");
    QString settingsGroupTitle = QStringLiteral("设置");
    QString largeText = QStringLiteral("大");
    QString mediumText = QStringLiteral("中");
    QString smallText = QStringLiteral("小");
    // The format box sorts its items; the suite box keeps its order.
    QStringList formatItems = {QStringLiteral("JPG"), QStringLiteral("PNG"), QStringLiteral("BMP")};
    QStringList suiteItems = {QStringLiteral("MS Office"), QStringLiteral("WPS")};

    // The document list.
    QString pathColumnTitle = QStringLiteral("文件路径");
    QString statusColumnTitle = QStringLiteral("转换状态");
    QString pendingStatus = QStringLiteral("待处理");
    QString doneStatus = QStringLiteral("完成");
    QString failedStatus = QStringLiteral("失败");
    QString processingText = QStringLiteral("处理中");
    // Why a document failed, by reason: the first line of a failed row's tooltip (the
    // worker's own words follow it).
    QString passwordReason = QStringLiteral("文档受密码保护，无法打开");
    QString notItsKindReason = QStringLiteral("文件内容与其类型不符，不是该类文档");
    QString unreadableReason = QStringLiteral("文档已损坏或格式无法识别，无法读取");
    QString notFoundReason = QStringLiteral("文件不存在");
    QString notAFileReason = QStringLiteral("不是普通文件（文件夹、管道或设备）");
    QString exportFailedReason = QStringLiteral("文档已打开，但未能导出PDF");
    QString timedOutReason = QStringLiteral("转换超时：文档可能过大或过于复杂");
    QString engineStoppedReason = QStringLiteral("转换引擎意外停止");
    QString engineCannotStartReason = QStringLiteral("无法启动转换引擎（LibreOffice）");
    QString machineReason =
        QStringLiteral("本机暂时出错（磁盘已满或只读、打开的文件过多、读写错误），可稍后重试");
    QString tooLargeReason = QStringLiteral("文档所需内存超过转换引擎的上限，无法转换");
    QString noFamilyReason = QStringLiteral("不支持的文件类型");
    QString renderFailedReason = QStringLiteral("无法渲染PDF页面");
    QString imagesNotSavedReason = QStringLiteral("部分页面图片未能保存");
    QString stoppedReason = QStringLiteral("转换已停止");

    // Painted lines of the main window.
    QString bannerText = QStringLiteral("doc,docx文档批量转图片(JPG,PNG,BMP)---支持MS OFFICE和WPS");
    QString makerName = QStringLiteral("Tessaly");
    QString dropHint = QStringLiteral("提示:支持文件直接拖入列表");
    QString promoText = QStringLiteral("Tessaly官方正版，安全放心，官方下载-->>");

    // Window captions and the window menu entry of the about box.
    QString windowTitle = QStringLiteral("Dravello V8.5    <支持Word文档批量转图片>");
    QString aboutTitle = QStringLiteral("关于 Dravello");
    QString aboutMenuText = QStringLiteral("关于 Dravello(&A)...");

    // File dialog and folder pickers.
    QString fileFilter = QStringLiteral("File(*.doc;*.docx;)");
    QStringList filePatterns = {QStringLiteral("*.doc"), QStringLiteral("*.docx")};
    QString outputFolderTitle = QStringLiteral("请选择一个文件夹");
    QString documentFolderTitle = QStringLiteral("请选择路径: ");

    // Messages.
    QString selectOneMessage = QStringLiteral("请选择一项");
    QString confirmRemoveMessage = QStringLiteral("确定移除吗");
    QString removedMessage = QStringLiteral("移除成功");
    QString nothingToClearMessage = QStringLiteral("无可清理文件");
    QString confirmClearMessage = QStringLiteral("确定清空列表吗");
    QString clearedMessage = QStringLiteral("清空列表成功");
    QString confirmExitMessage = QStringLiteral("您确定要退出吗 ?");
    QString nothingToConvertMessage = QStringLiteral("无可转换的文件");

    // Web addresses opened by the website and shop buttons (settings of this program).
    QString websiteUrl = QStringLiteral("http://www.tessaly-soft.example");
    QString shopUrl = QStringLiteral("https://shop.tessaly-soft.example/dravello");

    // The about box's text: eight lines, no line break after the last.
    QString aboutText = QStringLiteral(
        "Dravello\r\n"
        "版本：V8.5\r\n"
        "QQ：80512345\r\n"
        "官网：www.tessaly-soft.example\r\n"
        "Tessaly出品\r\n"
        "官方正版，安全放心\r\n"
        "© 2026 Tessaly 保留所有权利\r\n"
        "Office须2007版本及以上或WPS");
};

// The process-wide record.
UiTexts& TheUiTexts();

}  // namespace dravello
