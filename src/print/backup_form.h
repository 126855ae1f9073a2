// backup_form.h: the label menu's "Backup Diskette Labels": the backup
// label form (series title, number of disks, path, comment) edited in the
// field buffers, then print_backup_labels (labels.h) unless it was
// cancelled with Esc.
#pragma once

void backup_label_form();
