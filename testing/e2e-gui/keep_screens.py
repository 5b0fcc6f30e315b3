#!/usr/bin/python3
"""Keeps the screens of a run of the table in docs/screens/rows/<row>/.

    keep_screens.py [OUT]              OUT: the run's output folder (default <build>/testing/e2e-gui/out)
    keep_screens.py --record [ROW...]  runs the rows (default: every row with chosen
                                       screens; a ROW is a part of a row's name) into a
                                       fresh folder of the build tree, then keeps theirs

For each row that passed (no "failed" shot of any screen in its folder) the steps chosen
below are copied under their step's name, without its number; a row with no
choice below keeps every step. The folder of a row is replaced as a whole, so
a step that went stays gone."""
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'e2e'))

import harness  # noqa: E402
import row_run  # noqa: E402

TARGET = os.path.join(harness.SOURCE_DIR, 'docs', 'screens', 'rows')
STEP = re.compile(r'^\d+-(.+)\.png$')

# The steps that show a row's screens; the last shot of a name wins.
CHOSEN = {
    'login.sign_up_two_people': ['ada-introduction', 'ada-introduction-last',
                                 'ada-sign-up-filled', 'ada-signed-in', 'ada-tray-panel'],
    'login.web_sign_in': ['eve-web-sign-in-page', 'eve-web-sign-in-filled',
                          'eve-signed-in-by-itself'],
    'hand_over.add_and_link_to_running_client': ['ada-handed-over-add',
                                                 'ada-handed-over-link'],
    'receive.popup_at_sign_in_from_driver': ['bob-incoming-popup', 'bob-received'],
    'session.sign_out_and_back_in': ['ada-panel-menu', 'ada-panel-menu-sign-out',
                                     'ada-signed-out', 'ada-log-in-filled', 'ada-tray-panel'],
    'session.download_folder_from_settings': ['ada-settings', 'ada-folder-dialog',
                                              'ada-settings-new-folder',
                                              'ada-incoming-popup',
                                              'ada-received-in-new-folder'],
    'file_manager.nautilus_send_with_tolvane': ['ada-nautilus-selected',
                                                'ada-nautilus-menu-send-with-tolvane',
                                                'ada-files-from-file-manager',
                                                'ada-recipient-chosen', 'ada-sent'],
    'own_device.drop_and_send_to_other_device': ['ada-own-device-offered', 'ada2-received',
                                                 'ada-own-device-done'],
    'send_view.several_people_with_a_message': ['ada-files-dropped', 'ada-message-typed',
                                                'ada-both-done'],
    'receive.declined_in_list_sender_sees_it': ['bob-waiting-in-list', 'bob-declined',
                                                'ada-declined-popup', 'ada-sees-declined'],
    'link.deleted_from_its_row': ['ada-link-buttons', 'ada-delete-armed', 'ada-link-deleted'],
    'transfer.kill9_sender_resumes': ['ada-before-kill',
                                                           'ada-signed-in-by-itself',
                                                           'ada-resumed-done'],
    'session.display_lost_client_ends_in_order': ['ada-tray-panel'],
    'send_view.choose_by_row_through_file_dialog': ['ada-send-without-files',
                                                    'ada-send-to-nobody',
                                                    'ada-chose-bob-by-his-row',
                                                    'ada-bob-still-chosen'],
    'settings.window_inside_available_area': ['ada-settings-window'],
    'transfer.arc_grows_and_folder_not_opened': ['bob-arc-mid-way', 'bob-folder-not-opened'],
    'transfer.refused_for_room_both_told_why': ['bob-not-received-popup', 'bob-not-received-row',
                                                'bob-refused-popup', 'bob-refused-row'],
}
# Where --record runs the rows: emptied first, so that only this run's shots count.
RECORD_OUT = os.path.join(harness.BUILD_DIR, 'testing', 'e2e-gui', 'screens-run')


def steps(folder):
    """{step name: path of its last shot}."""
    found = {}
    for name in sorted(os.listdir(folder)):
        match = STEP.match(name)
        if match:
            found[match.group(1)] = os.path.join(folder, name)
    return found


def record(rows):
    """Runs `rows` (parts of row names) into RECORD_OUT; the table's status."""
    shutil.rmtree(RECORD_OUT, ignore_errors=True)
    os.makedirs(RECORD_OUT)
    env = dict(os.environ, TOLVANE_E2E_GUI_OUT=RECORD_OUT)
    command = [sys.executable, os.path.join(HERE, 'run.py')] + (rows or sorted(CHOSEN))
    print('recording: %s' % ' '.join(command[2:]))
    return subprocess.run(command, env=env).returncode


def main():
    args = sys.argv[1:]
    status = 0
    if args and args[0] == '--record':
        status = record(args[1:])
        out = RECORD_OUT
    else:
        out = args[0] if args else row_run.out_root()
    kept = 0
    for row in sorted(os.listdir(out)):
        folder = os.path.join(out, row)
        if not os.path.isdir(folder) or row.startswith('run-'):
            continue
        shots = steps(folder)
        if not shots or any(name.endswith('failed') for name in shots):
            print('%s: not kept (%s)' % (row, 'failed' if shots else 'no screens'))
            continue
        chosen = CHOSEN.get(row, sorted(shots))
        missing = [name for name in chosen if name not in shots]
        if missing:
            print('%s: not kept, no shot of %s' % (row, ', '.join(missing)))
            continue
        target = os.path.join(TARGET, row)
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        for name in chosen:
            shutil.copyfile(shots[name], os.path.join(target, name + '.png'))
        kept += len(chosen)
        print('%s: %d screens' % (row, len(chosen)))
    print('%d screens in %s' % (kept, os.path.relpath(TARGET, harness.SOURCE_DIR)))
    # A row that failed keeps its old screens and fails the command.
    return 1 if status not in (0, 77) else 0


if __name__ == '__main__':
    sys.exit(main())
