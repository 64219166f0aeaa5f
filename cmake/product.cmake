# The product's fixed identity. Names and versions are written here once;
# every other place that shows them is generated from these variables.
set(QERP_DISPLAY_NAME "QuillmereERP进销存")
set(QERP_SHORT_TITLE "Quillmere进销存")
set(QERP_VERSION "1.0.0")
set(QERP_AUTHORS "Quillmere")
set(QERP_DESCRIPTION "QuillmereERP进销存管理系统桌面版")
set(QERP_PACKAGE_NAME "quillmere-erp")
set(QERP_EXECUTABLE_NAME "quillmere-erp")
