// Every text the program shows or stores. Kept in UTF-8 here; the compiler stores
// them as code page 936 bytes (-fexec-charset=CP936), which a test checks byte by byte.
#pragma once

namespace texts {

// Main window.
inline constexpr char kWindowTitle[] = "请用管理员打开我";
// The compiler converts these literals to code page 936, so any character added must exist there;
// a Chinese character then takes two bytes instead of its three in UTF-8.
inline constexpr char kLabel2[] = "  另外,指定PS后,在系统中,通过点击图片右键-编辑,也可以调用ps打开此图片";
// Two adjacent literals that the compiler joins into one string.
inline constexpr char kLabel1[] =
    "说明:指定PS后,在UE4编辑器选中图片,右键-在外部编辑器中打开,可以用ps直接编辑此图片.回到UE4后,"
    "右键-重新导入,即完成修改图片操作. 另外,ps打开dds需要另外安装插件,请自行搜索.";
inline constexpr char kButton1[] = "还原系统默认值";
// The CR LF pair splits the caption into two lines wherever the control breaks lines on it.
inline constexpr char kButton2[] = "指定系统默认图片编辑器\r\n通常指定PhotoShop";
inline constexpr char kButton2FontFace[] = "微软雅黑";

// Fatal errors.
inline constexpr char kFatalCaption[] = "错误";
inline constexpr char kFatalHeading[] = "运行时出错!";
// This and the next label end with a full-width colon, unlike the ASCII colons of the console
// texts.
inline constexpr char kFatalCodeLabel[] = "错误代码：";
inline constexpr char kFatalMessageLabel[] = "错误信息：";
// Two %s fields: the library's file name first, then the name of the function not found in it;
// arguments must come in that order.
inline constexpr char kFatalBindingFailed[] = "无法找到指定DLL库文件“%s”中的输出命令“%s”";
// The one %d field is the byte count that could not be allocated.
inline constexpr char kFatalAllocationFailed[] = "分配 %d 字节内存失败!";
inline constexpr char kFatalWindowDescription[] = "载入窗口模板数据段出错!";
inline constexpr char kFatalWindowCreation[] = "载入启动窗口失败";
inline constexpr char kFatalStackImbalance[] = "调用DLL命令后发现堆栈错误";
// The message for a choice index below zero or beyond the list of arguments given.
inline constexpr char kFatalChoiceOutOfRange[] = "“多项选择”命令的索引值参数小于零或超出了所提供参数表范围";

// Messages of the two commands.
inline constexpr char kInfoCaption[] = "信息：";
inline constexpr char kChooseEditorTitle[] = "请选择默认图片修改软件";
// A drive name without a trailing backslash, used as the dialog's starting folder.
inline constexpr char kChooseEditorStartFolder[] = "C:";
// One description and its pattern, separated by '|'; the default filter further down has the same
// form.
inline constexpr char kChooseEditorFilter[] = "程序文件(*.exe)|*.exe";
inline constexpr char kNoEditorChosen[] = "请选择一个需要指定的图片编辑器";
// Success and failure texts come in pairs, one pair for each of the three edit command keys below.
inline constexpr char kTgaSetSucceeded[] = "设定tga默认编辑程序成功";
inline constexpr char kTgaSetFailed[] = "设定tga默认编辑程序失败";
inline constexpr char kImageSetSucceeded[] = "设定jpg,png,bmp默认编辑程序成功";
inline constexpr char kImageSetFailed[] = "设定jpg,png,bmp默认编辑程序失败";
inline constexpr char kDdsSetSucceeded[] = "设定dds默认编辑程序成功";
inline constexpr char kDdsSetFailed[] = "设定dds默认编辑程序失败";
// Shown when there is nothing to restore: the default picture program was never changed.
inline constexpr char kNothingToRestore[] = "您没有改变默认图片打开程序,不需要点此选项";
inline constexpr char kRestoreDone[] = "操作完成";
inline constexpr char kRestoreFailed[] = "jpg,png,bmp等还原系统默认失败,操作失败";

// Open-file dialog defaults.
inline constexpr char kOpenFileDefaultTitle[] = "打开文件";
inline constexpr char kOpenFileDefaultFilter[] = "所有文件(*.*)|*.*";

// Registry locations and commands.
inline constexpr char kTgaEditCommandPath[] = "SystemFileAssociations\\.tga\\Shell\\edit\\Command\\";
// Like the tga and dds paths it ends with a backslash and leads to the edit verb's command key,
// here under the perceived type image instead of an extension; the Shell/shell and Command/command
// spellings differ harmlessly, as registry key names ignore case.
inline constexpr char kImageEditCommandPath[] = "SystemFileAssociations\\image\\shell\\edit\\command\\";
inline constexpr char kDdsEditCommandPath[] = "SystemFileAssociations\\.dds\\Shell\\edit\\Command\\";
// Only the edit verb: other programs keep their own verbs under the same Shell keys.
inline constexpr char kDeleteDdsEditArguments[] = "reg delete HKEY_CLASSES_ROOT\\SystemFileAssociations\\.dds\\Shell\\edit /f";
inline constexpr char kDeleteTgaEditArguments[] = "reg delete HKEY_CLASSES_ROOT\\SystemFileAssociations\\.tga\\Shell\\edit /f";
// Paint's edit command: %systemroot% stays literal, so it only works where the stored value gets
// expanded; the program and %1, the file the shell passes, are both quoted so paths with spaces
// stay one argument each.
inline constexpr char kPaintEditCommand[] = "\"%systemroot%\\system32\\mspaint.exe\" \"%1\"";

// The console program (seteditor.exe). Every name starts with kConsole: the static
// check looks for these in the console program and for the others in the window.
inline constexpr char kConsoleUsage[] =
    "用法:\r\n"
    "  seteditor status [--types 列表] [--json]\r\n"
    "      显示 tga、dds、感知类型为 image 的、在 SystemFileAssociations 下有“编辑”命令的和 --types\r\n"
    "      列出的扩展名的“编辑”命令:系统查找的每个位置、生效的位置、\r\n"
    "      它启动的程序是否存在,以及系统(AssocQueryString)的回答。--json: 以 UTF-8 JSON 输出。\r\n"
    "  seteditor check EDITOR [--types 列表]\r\n"
    "      检查所选类型(默认全部)的“编辑”是否都启动 EDITOR(完整路径,不区分大小写)。\r\n"
    "  seteditor set EDITOR [--user | --machine] [--types 列表] [--allow-writable] [--json]\r\n"
    "      把所选类型的“编辑”命令设为 \"EDITOR\" \"%1\"(--machine 为本机,默认;--user 为当前用户)。\r\n"
    "      EDITOR 在 WindowsApps 的版本文件夹里而应用有执行别名时,写入别名(REG_EXPAND_SZ)。\r\n"
    "      本机: EDITOR 和它的文件夹必须只有管理员能修改;--allow-writable 坚持使用(有警告)。\r\n"
    "      第一次修改前把原来的状态存入撤销文件(.reg)。全部成功或全部不变。\r\n"
    "  seteditor restore [--user | --machine] [--json]\r\n"
    "      按撤销文件准确还原 set 之前的状态;没有撤销文件时什么也不改 (unchanged),运行两次和一次一样。\r\n"
    "  seteditor restore --defaults [--user | --machine] [--json]\r\n"
    "      还原系统默认值(与窗口的还原按钮相同): 删除 tga、dds 的 edit 键并把 image 设回画图\r\n"
    "      (没有 system32\\mspaint.exe 时用画图的应用执行别名;两者都没有时删除 image 的 edit 键)。\r\n"
    "      --user: 删除当前用户的这些 edit 键。撤销文件不读也不改。\r\n"
    "  seteditor repair [--user | --machine] [--types 列表] [--allow-writable] [--json]\r\n"
    "      程序已不存在的“编辑”命令改为启动替代它的程序(同一程序文件、同一名称的新版本或同一程序的\r\n"
    "      版本键,取最新版本),保留命令原有的参数。规则与 set 相同(撤销文件、全部或全不)。\r\n"
    "      没有替代程序的列出但不修改(--json 的 \"unrepaired\"),退出代码仍为 0。\r\n"
    "  seteditor export EDITOR --reg FILE [--user | --machine] [--types 列表]\r\n"
    "  seteditor export --undo FILE [--user | --machine]\r\n"
    "      写出与 set 相同设置的 .reg 文件,或撤销文件的副本(可用 reg import 导入)。\r\n"
    "  seteditor editors [--types 列表] [--json]\r\n"
    "      列出本机声明能打开图片的程序(系统的处理程序列表、App Paths、RegisteredApplications、\r\n"
    "      Applications、应用执行别名、各版本自己的键):名称、文件版本、路径、找到的位置、图片类型。\r\n"
    "  列表: tga、dds、image 和以点开头的扩展名(如 .psd、.exr),用逗号分隔,如 tga,dds,image,.psd\r\n"
    "  EDITOR 也可以是名称(如 photoshop、gimp、krita):按 editors 列出的名称和文件名匹配,不区分大小写;\r\n"
    "      同一程序的多个版本取存在的最新版本。\r\n"
    "  seteditor --help\r\n"
    "  seteditor --version\r\n"
    "退出代码:\r\n"
    "  0  成功(包括没有变化: unchanged;repair 找不到替代程序时也是);check: 全部一致\r\n"
    "  1  check: 至少一个扩展名不一致\r\n"
    "  2  用法错误(未知的命令或选项、缺少 EDITOR 或 FILE、EDITOR 不是完整路径或不存在、未知的类型、\r\n"
    "     无效的扩展名、同时给出 --user 和 --machine)\r\n"
    "  3  注册表什么也读不到\r\n"
    "  4  修改被拒绝,已把注册表恢复到运行前的样子\r\n"
    "  5  撤销文件损坏、无法读取或无法写入,或者没有撤销文件可导出;什么也没改\r\n"
    "  6  修改被拒绝,而且没能完全恢复注册表(输出中列出了键)\r\n"
    "  7  另一个运行正在修改同一个范围(本机或当前用户),等了 10 秒仍未结束;什么也没改,可以稍后重试\r\n"
    "  8  不安全: 本机的撤销文件夹或文件、或者 EDITOR(repair: 替代程序)可被管理员以外的人修改;\r\n"
    "     什么也没改\r\n";
// These prefixes end with ": " and are followed by the offending verb, option or path.
inline constexpr char kConsoleUnknownVerb[] = "未知的命令: ";
inline constexpr char kConsoleUnknownOption[] = "未知的选项: ";
inline constexpr char kConsoleMissingEditor[] = "缺少编辑器的路径 EDITOR";
inline constexpr char kConsoleRelativeEditor[] = "EDITOR 必须是完整路径: ";
inline constexpr char kConsoleUnknownType[] = "未知的类型(扩展名要以点开头,如 .psd): ";
inline constexpr char kConsoleBadExtension[] =
    "无效的扩展名(点后只能有 1 到 63 个英文字母、数字或符号,不能有空格、点和 \\ / : * ? \" < > |): ";
inline constexpr char kConsoleNothingRead[] = "注册表什么也读不到";
inline constexpr char kConsoleFineGroup[] = "正常: ";
inline constexpr char kConsoleProblemGroup[] = "有问题: ";
inline constexpr char kConsoleNone[] = "(无)";
inline constexpr char kConsolePerceivedType[] = "  感知类型: ";
// Names for the six places the status report shows for an edit command, from the user's choice
// down to the machine's perceived-type association.
inline constexpr char kConsolePlaceUserChoice[] = "用户选择的默认程序 (UserChoice) 的 ProgID";
inline constexpr char kConsolePlaceExtensionProgId[] = "扩展名的 ProgID";
inline constexpr char kConsolePlaceUserExtension[] = "当前用户的扩展名关联";
inline constexpr char kConsolePlaceMachineExtension[] = "本机的扩展名关联";
inline constexpr char kConsolePlaceUserPerceived[] = "当前用户的感知类型关联";
inline constexpr char kConsolePlaceMachinePerceived[] = "本机的感知类型关联";
inline constexpr char kConsoleAbsent[] = "没有";
// Ends with a space: the error code or value type follows.
inline constexpr char kConsoleUnreadable[] = "无法读取,错误代码 ";
inline constexpr char kConsoleWrongType[] = "类型不对,不是字符串: 类型 ";
// Reasons a stored edit command cannot be used: no terminating zero, empty, or a quote never
// closed.
inline constexpr char kConsoleUnterminated[] = "字符串没有结束符";
inline constexpr char kConsoleEmpty[] = "命令为空";
inline constexpr char kConsoleUnclosedQuote[] = "引号没有闭合";
// Two leading spaces indent these detail lines under the extension they describe.
inline constexpr char kConsoleWinner[] = "  生效: ";
inline constexpr char kConsoleNoWinner[] = "  没有可用的编辑命令";
inline constexpr char kConsoleProgram[] = "  程序: ";
inline constexpr char kConsoleProgramExists[] = " (存在)";
inline constexpr char kConsoleProgramMissing[] = " (不存在!)";
inline constexpr char kConsoleShell[] = "  系统的回答: ";
inline constexpr char kConsoleShellFailed[] = "没有命令,错误 ";
inline constexpr char kConsoleShellAgrees[] = " (与上面一致)";
// Where the registry reading and the system's own answer differ, the text says the system's answer
// holds on Windows.
inline constexpr char kConsoleShellDiffers[] = " (与上面不同! 在 Windows 上以系统的回答为准)";
inline constexpr char kConsoleCheckMismatch[] = ": 编辑启动的不是指定的程序,而是 ";
inline constexpr char kConsoleCheckNoCommand[] = ": 没有可用的编辑命令";
inline constexpr char kConsoleCheckStoredAt[] = " 位于 ";
inline constexpr char kConsoleCheckPassed[] = "全部一致: ";

// set, restore and export.
inline constexpr char kConsoleScopeConflict[] = "--user 和 --machine 只能选一个";
inline constexpr char kConsoleMissingFile[] = "缺少文件名 FILE: ";
inline constexpr char kConsoleEditorMissing[] = "EDITOR 不存在: ";
inline constexpr char kConsoleNotExe[] = "警告: EDITOR 不是 .exe 文件: ";
inline constexpr char kConsoleUnchanged[] = "没有变化 (unchanged)";
inline constexpr char kConsoleChanged[] = "已修改 (changed): ";
inline constexpr char kConsoleUndoSaved[] = "原来的状态已存入撤销文件: ";
inline constexpr char kConsoleUndoKept[] = "保留第一次修改前的撤销文件: ";
inline constexpr char kConsoleUndoRetired[] = "撤销文件已应用并改名为: ";
inline constexpr char kConsoleNoUndoState[] = "没有撤销文件,什么也没改 (unchanged): ";
inline constexpr char kConsoleDefaultsHint[] = "要还原系统默认值,请用: seteditor restore --defaults";
inline constexpr char kConsoleRestoringDefaults[] = "按系统默认值还原 (restore --defaults)";
inline constexpr char kConsolePaintMissing[] = "警告: 本机没有画图程序: ";
inline constexpr char kConsoleWriteRefused[] = "修改被拒绝: ";
inline constexpr char kConsolePutBack[] = "注册表已恢复到运行前的样子。";
inline constexpr char kConsolePutBackFailed[] = "无法恢复注册表,请检查这个键: ";
inline constexpr char kConsoleReadRefused[] = "无法读取: ";
// Begins and ends with a space, as it sits between a key and a number.
inline constexpr char kConsoleErrorCode[] = " 错误代码 ";
inline constexpr char kConsoleUndoUnreadable[] = "无法读取撤销文件: ";
inline constexpr char kConsoleUndoDamaged[] = "撤销文件已损坏,什么也没改: ";
inline constexpr char kConsoleUndoUnwritable[] = "无法写入文件,什么也没改: ";
inline constexpr char kConsoleUndoAbsent[] = "没有撤销文件: ";
// The undo folder comes from ProgramData under the ProfileList key for the machine, and from an
// environment variable for the current user.
inline constexpr char kConsoleUndoNoFolder[] =
    "找不到存放撤销文件的文件夹 (本机: 注册表 ProfileList 的 ProgramData;当前用户: 环境变量): ";
inline constexpr char kConsoleExported[] = "已写出: ";
// Reasons an undo file is rejected: not UTF-16LE, cut off, a key outside the edit commands, a
// value other than the default, several values in one key, an unsupported value type, or a key
// given twice.
inline constexpr char kConsoleUndoNotRegFile[] = "不是 UTF-16LE 的 .reg 文件";
inline constexpr char kConsoleUndoCutOff[] = "文件不完整";
inline constexpr char kConsoleUndoForeignKey[] = "有不属于编辑命令的键";
inline constexpr char kConsoleUndoNamedValue[] = "有默认值以外的值";
inline constexpr char kConsoleUndoSecondValue[] = "一个键有多个值";
inline constexpr char kConsoleUndoType[] = "有不会保存的值类型";
inline constexpr char kConsoleUndoRepeated[] = "同一个键出现两次";
// One run at a time per scope, the undo file's trailer, and editor paths in UTF-16.
inline constexpr char kConsoleBusy[] = "另一个运行正在修改这个范围,什么也没改;请稍后再试: ";
// Covers both a missing check line at the file's end and one that does not match.
inline constexpr char kConsoleUndoUnchecked[] =
    "文件末尾没有完整性校验行,或者校验不符(文件不完整、已损坏,或由旧版本写出)";
inline constexpr char kConsoleUndoByHand[] = "如果确认这个文件完整可信,可以手动应用它: reg import ";
// 259 is kMaxPath (260) less the terminating zero.
inline constexpr char kConsoleEditorTooLong[] = "EDITOR 太长,系统无法启动它(最多 259 个字符): ";

// Who besides the administrators can change the undo folder or a program.
inline constexpr char kConsoleUnsafeUndo[] = "存放本机撤销文件的地方可被管理员以外的人修改,什么也没读、什么也没改:";
inline constexpr char kConsoleUnsafeWriters[] = " 除管理员外还可以修改它的: ";
inline constexpr char kConsoleUnsafeOwner[] = "所有者 ";
inline constexpr char kConsoleUnsafeNoDacl[] = "所有人 (没有权限列表 DACL)";
inline constexpr char kConsoleUnsafeShare[] = "另一台计算机及其管理员: ";
inline constexpr char kConsoleUnsafeUnreadable[] = "无法读取它的权限,错误代码 ";
// This and the editor fix text end with CR LF, unlike most texts here.
inline constexpr char kConsoleUnsafeUndoFix[] =
    "修复: 以管理员身份删除这个文件夹(先看看里面有没有别人放进的文件),然后再运行一次;"
    "程序会重新建立只有管理员能修改的文件夹。列出的是上层文件夹或链接时,收回列出的账户在它上面的权限、"
    "把所有者改为 Administrators,或去掉链接。\r\n";
inline constexpr char kConsoleUnsafeEditor[] = "EDITOR 可被管理员以外的人修改,不能作为本机所有用户的编辑命令: ";
inline constexpr char kConsoleUnsafeEditorAllowed[] = "警告: EDITOR 可被管理员以外的人修改 (--allow-writable): ";
inline constexpr char kConsoleUnsafeEditorFix[] =
    "修复: 把程序装到只有管理员能修改的文件夹(如 Program Files),或收回列出的账户在列出的文件夹上的权限、"
    "把所有者改为 Administrators;或用 --user 只为当前用户设置;一定要用它时加上 --allow-writable。\r\n";
inline constexpr char kConsoleUnsafeLink[] = "链接 (重解析点): 检查之后它可以被改为指向别处";
// Ends with the word for type and a space, before the drive type number.
inline constexpr char kConsoleUnsafeDrive[] = "不是本机固定磁盘的驱动器 (映射的网络驱动器或可移动磁盘),类型 ";
inline constexpr char kConsoleUnsafeSubst[] = "SUBST 驱动器: 它代表的文件夹没有被检查";
// The rights a writer holds, in words.
inline constexpr char kConsoleRightDelete[] = "删除";
// Words for the rights that let an account change a file: delete, delete child, change
// permissions, take ownership, write and full control.
inline constexpr char kConsoleRightDeleteChild[] = "删除子项";
inline constexpr char kConsoleRightWriteDac[] = "更改权限";
inline constexpr char kConsoleRightWriteOwner[] = "取得所有权";
inline constexpr char kConsoleRightWrite[] = "写入";
inline constexpr char kConsoleRightAll[] = "完全控制";
// Indented like the other detail lines and ending with a colon.
inline constexpr char kConsoleUnsafeProgram[] = "  警告: 这个本机命令的程序可被管理员以外的人修改:";
// Starts with a colon like kConsoleCheckMismatch, so it follows an extension's name on the same
// line.
inline constexpr char kConsoleCheckUnsafe[] = ": 启动的程序可被管理员以外的人修改:";

// editors, and names for EDITOR.
inline constexpr char kConsoleEditorsGroup[] = "图片编辑器: ";
inline constexpr char kConsoleOthersGroup[] = "其他程序 (没有声明图片类型): ";
inline constexpr char kConsoleEditorsVersion[] = "  版本: ";
inline constexpr char kConsoleEditorsNoVersion[] = "(未知)";
inline constexpr char kConsoleEditorsPath[] = "  路径: ";
inline constexpr char kConsoleEditorsFoundAt[] = "  找到的位置: ";
inline constexpr char kConsoleEditorsTypes[] = "  图片类型: ";
inline constexpr char kConsoleEditorsEditFor[] = "  已是这些类型的“编辑”程序: ";
// A leading space: it follows a handler's name on the same line.
inline constexpr char kConsoleEditorsRecommended[] = " (系统推荐)";
inline constexpr char kConsoleEditorsUnreadable[] = "无法读取 (已跳过): ";
inline constexpr char kConsoleNameNoMatch[] = "没有名称或文件名包含这个名字的程序: ";
inline constexpr char kConsoleNameAmbiguous[] = "这个名字对应多个程序,请写得更具体或给出完整路径: ";
inline constexpr char kConsoleNameNoneExists[] = "这个名字的程序的各个版本都不存在: ";
inline constexpr char kConsoleNameCandidate[] = "  候选: ";
inline constexpr char kConsoleNameResolved[] = "名称 ";
// What replaces a program that is gone, repair, and Paint where only its alias is left.
inline constexpr char kConsoleReplacement[] = "  可替代它的程序: ";
inline constexpr char kConsoleNoReplacement[] = "  没有找到可替代它的程序";
// The three ways a program counts as a replacement: the same program file, another version by
// name, or another version key; each starts with a space.
inline constexpr char kConsoleReplacementByFileName[] = " (同一个程序文件)";
inline constexpr char kConsoleReplacementByName[] = " (同一个程序的另一个版本)";
inline constexpr char kConsoleReplacementByVersionKeys[] = " (同一个程序的另一个版本键)";
inline constexpr char kConsoleRepairWouldWrite[] = "  seteditor repair 会写入: ";
inline constexpr char kConsoleRepaired[] = "已修复 (repaired): ";
// Spaces on both sides, as it sits between the old and the new command.
inline constexpr char kConsoleRepairedTo[] = " -> ";
inline constexpr char kConsoleUnrepaired[] = "程序不存在,也没有找到可替代它的程序,未修改: ";
inline constexpr char kConsoleAliasUsed[] = "使用应用执行别名(应用更新后仍然有效,版本文件夹则不会): ";
// Paint fallback: without system32\mspaint.exe the alias is written; without either, the image
// edit key is deleted rather than pointed at a missing program.
inline constexpr char kConsolePaintAlias[] = "本机没有 system32\\mspaint.exe,改用画图的应用执行别名: ";
inline constexpr char kConsolePaintRemoved[] =
    "本机既没有 system32\\mspaint.exe 也没有画图的应用执行别名,删除图片的编辑命令而不写入不存在的程序: ";

// Begins with a space, placing it between the name given and the program it stands for.
inline constexpr char kConsoleNameResolvedTo[] = " 对应的程序: ";

}  // namespace texts
