#!/usr/bin/env python3
"""The share dialog and the problem report under a virtual X server, against the local board
service: the owner's dialog as a white card on the dimmed window, one user search after the
typing stops, an embed code made and shown, and another member's dialog with the link alone;
on "Sketches" a user found and invited as a viewer, the public link opened to editors and the
embed code copied to the X clipboard; a report with two files picked in Qt's file dialog, kept
whole when the service fails it and sent once it answers.
Run by CTest inside xvfb-run with the arguments of e2e.py, whose helpers it uses."""
import functools
import json
import os
import subprocess
import time
import unittest

from e2e import (BLUE, FIRST_ROW, GREEN, RECT, SECOND_ROW, TAB_TOP, WHITE, WORK, YELLOW, Program, Service, board_service,
                 at_rest, commit_elements, screenshot, service_json, shape, signed_in, wait_shown)
from x_session import colour_box, wait_for, xdotool

# The seed rectangle's yellow under the dialogs' backdrop of black at 45 %.
DIMMED_YELLOW = (0x8C, 0x77, 0x38)
DIMMED_GREEN = (0x4A, 0x83, 0x5F)
CODE_FILL = (0xFA, 0xFA, 0xFA)
STATUS_FILL = (0xF1, 0xF5, 0xF9)
SUCCESS_FILL = (0xEC, 0xFD, 0xF5)
CARD_WIDTH = 480


def sent(service, method, path):
    return [r for r in service.requests() if r['method'] == method and r['path'] == path]


def press(program, name):
    """Tabs to the named control and presses it with the space bar."""
    program.focus(name)
    program.key('space')


def card(program, dimmed_colour=DIMMED_YELLOW, top=0):
    """The white card centred below `top` on the dimmed window, CARD_WIDTH wide, as (screenshot,
    box), or None."""
    shot = screenshot(program.window)
    count, (x0, y0, x1, y1) = colour_box(shot, WHITE, step=1, tolerance=0)
    dimmed = colour_box(shot, dimmed_colour, tolerance=4)[0] > 2000
    centred = abs((x0 + x1 + 1) / 2 - shot[0] / 2) <= 2 and abs((y0 + y1 + 1) / 2 - (top + shot[1]) / 2) <= 2
    found = dimmed and count > CARD_WIDTH * 300 and abs(x1 + 1 - x0 - CARD_WIDTH) <= 2 and centred
    return (shot, (x0, y0, x1, y1)) if found else None


def inked(shot, box):
    """How many pixels of the box are not white."""
    width, _, rgb = shot
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
               if rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] != b'\xff\xff\xff')


def inside(outer, inner):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def focused_after(program, key):
    """Where one key moves the focus."""
    before = len(program.lines('focus on'))
    program.key(key)
    wait_for(lambda: len(program.lines('focus on')) > before, what='a focus move')
    return program.lines('focus on')[-1]


def next_is(program, name):
    """Whether Tab moves the focus to the named control; if not, the focus goes back, and lands
    on the control when it appeared meanwhile."""
    if focused_after(program, 'Tab') == name:
        return True
    return focused_after(program, 'shift+Tab') == name


def clipboard():
    return subprocess.run(['xclip', '-o', '-selection', 'clipboard'], capture_output=True, text=True).stdout


def anna_token(service):
    return service_json(service, 'POST', '/login', body={'email': 'anna@example.test',
                                                         'password': 'anna-dev-password'})['access_token']


class ShareDialogOnScreen(unittest.TestCase):
    """Anna's share dialog on "Roadmap": the card, one search after the typing stops, an embed
    code made and shown; Boris, a member, sees the link alone."""

    def test_the_owners_card_one_search_an_embed_code_and_a_members_link_alone(self):
        service = board_service(self, 'share-owner')
        program = signed_in(service, 'share-owner')
        self.addCleanup(program.close)
        program.click(*FIRST_ROW)
        wait_shown(program, YELLOW, BLUE)
        service.clear_requests()
        press(program, 'shareButton')
        wait_for(lambda: card(program), what="the share card")
        screenshot(program.window, 'share-card')
        wait_for(lambda: sent(service, 'GET', '/boards/b-roadmap/members'), what='the members')

        # Boris, a member of the board, is found but left out of the list: one search for the
        # three letters, once the typing stopped.
        program.focus('shareSearch')
        program.type('bor')
        wait_for(lambda: sent(service, 'GET', '/users/search'), what='the search')
        time.sleep(1.0)
        searches = sent(service, 'GET', '/users/search')
        self.assertEqual([s['query'] for s in searches], [{'q': 'bor', 'limit': '10'}])
        self.assertEqual(focused_after(program, 'Tab'), 'copyLink')

        press(program, 'embedToggle')
        wait_for(lambda: sent(service, 'GET', '/boards/b-roadmap/embed'), what='the embed code asked for')
        press(program, 'createEmbed')
        wait_for(lambda: sent(service, 'POST', '/boards/b-roadmap/embed'), what='the embed code made')

        def code_shown():
            found = card(program)
            if found is None:
                return None
            count, code = colour_box(found[0], CODE_FILL, step=1, tolerance=0)
            return code if count > 400 * 20 and inside(found[1], code) else None

        code = wait_for(code_shown, what='the embed code on the card')
        screenshot(program.window, 'share-embed-code')
        self.assertAlmostEqual(code[2] + 1 - code[0], 432, delta=20)

        # Boris's dialog on the same board: the title, its cross and the link row, and nothing under them.
        subprocess.run(['rm', '-rf', service.data + '-boris'], check=True)
        boris = Program('share-boris', service.base, window_file='{"width": 1280, "height": 720}')
        self.addCleanup(boris.close)
        boris.sign_in('boris@example.test', 'boris-dev-password')
        boris.wait_line('board list: ')
        at_rest(boris)
        boris.click(*FIRST_ROW)
        wait_for(lambda: boris.session()['boards'][-1:] and boris.session()['boards'][-1]['title'] == 'Roadmap',
                 what="Boris's Roadmap tab")
        wait_shown(boris, YELLOW, BLUE)
        press(boris, 'shareButton')
        shot, (x0, y0, x1, y1) = wait_for(lambda: card(boris), what="Boris's share card")
        screenshot(boris.window, 'share-member-card')
        self.assertGreater(inked(shot, (x0 + 24, y0 + 60, x1 - 24, y0 + 110)), 100, 'no link row')
        self.assertEqual(inked(shot, (x0 + 24, y0 + 130, x1 - 24, y1 - 24)), 0, 'more than the link row')
        # His copy of the link.
        press(boris, 'copyLink')
        wait_for(lambda: clipboard().endswith('/board/b-roadmap'), what='the link on the clipboard')
        self.assertEqual(boris.close(), 0)
        self.assertEqual(program.close(), 0)


class SharingOnSketches(unittest.TestCase):
    """Anna shares "Sketches": Chen found and invited as a viewer, the public link opened to
    editors, the embed code made and copied to the X clipboard; then a problem report with two
    files, failed by the service and sent again."""

    def setUp(self):
        self.service = Service('share-sketches')
        self.addCleanup(self.service.stop)
        # A shape to tell the board is on the screen.
        commit_elements(self.service, 'b-sketches', {RECT: [json.loads(shape('rect', [100, 80], '#86EFAC', size=[240, 120]))]})
        # Tall enough for the whole report card.
        self.program = signed_in(self.service, 'share-sketches', window_file='{"width": 1280, "height": 1000}')
        self.addCleanup(self.program.close)
        # The service lists its boards as stored: "Roadmap", then "Sketches".
        self.program.click(*SECOND_ROW)
        wait_for(lambda: self.program.session()['boards'][-1:] and
                 self.program.session()['boards'][-1]['title'] == 'Sketches', what='the Sketches tab')
        wait_shown(self.program, GREEN)
        self.service.clear_requests()

    def test_a_viewer_invited_the_link_opened_to_editors_and_the_embed_code_copied(self):
        program, service = self.program, self.service
        press(program, 'shareButton')
        wait_for(lambda: sent(service, 'GET', '/boards/b-sketches/members'), what='the members')
        program.focus('inviteRole')
        program.key('Up')
        program.focus('shareSearch')
        program.type('che')
        wait_for(lambda: sent(service, 'GET', '/users/search'), what='the search')
        self.assertEqual([s['query'] for s in sent(service, 'GET', '/users/search')], [{'q': 'che', 'limit': '10'}])
        # Chen is listed: the first row under the field.
        wait_for(lambda: next_is(program, 'result-u-chen'), what="Chen's row")
        program.key('space')
        invite = wait_for(lambda: sent(service, 'POST', '/boards/b-sketches/members'), what='the invitation')
        self.assertEqual([r['body'] for r in invite], [{'user_id': 'u-chen', 'role': 'viewer'}])
        wait_for(lambda: any(r['id'] > invite[0]['id'] for r in sent(service, 'GET', '/boards/b-sketches/members')),
                 what='the members reloaded after the invitation')

        # The public link's pick list from "no access" down twice: viewers, then editors.
        program.focus('linkAccess')
        program.key('Down')
        program.key('Down')
        wait_for(lambda: len(sent(service, 'PATCH', '/boards/b-sketches')) == 2, what='the link access')
        self.assertEqual([r['body'] for r in sent(service, 'PATCH', '/boards/b-sketches')],
                         [{'link_access': 'viewer'}, {'link_access': 'editor'}])

        press(program, 'embedToggle')
        press(program, 'createEmbed')
        wait_for(lambda: sent(service, 'POST', '/boards/b-sketches/embed'), what='the embed code made')
        press(program, 'copyEmbed')
        token = service_json(service, 'GET', '/boards/b-sketches/embed', anna_token(service))['token']

        code = wait_for(lambda: (lambda text: text if text.startswith('<iframe') else None)(clipboard()),
                        what='the code on the clipboard')
        self.assertIn(f'/embed/b-sketches?embed_token={token}"', code)
        self.assertEqual(program.close(), 0)

    def test_a_report_with_two_files_kept_when_the_service_fails_it_then_sent(self):
        program, service = self.program, self.service
        folder = os.path.join(WORK, 'share-attachments')
        subprocess.run(['rm', '-rf', folder], check=True)
        os.makedirs(folder)
        files = {'shot.png': 1234, 'steps.txt': 56}
        for name, size in files.items():
            with open(os.path.join(folder, name), 'wb') as out:
                out.write(bytes(i % 251 for i in range(size)))

        # The support button's own button comes after the cursors' one, after the presence pill.
        program.focus('presencePill')
        self.assertEqual([focused_after(program, 'Tab') for _ in range(2)], ['button', 'button'])
        program.key('space')
        # The report's card is the board screen's: the tab strip above it is not dimmed.
        report_card = functools.partial(card, program, DIMMED_GREEN, TAB_TOP + 1)
        wait_for(report_card, what='the report card')
        screenshot(program.window, 'share-support-card')
        for field, text in (('whatInput', 'moved a sticker'), ('expectedInput', 'it stays'), ('actualInput', 'it jumped')):
            program.focus(field)
            program.type(text)
        press(program, 'attach')
        title = '^Приложить скриншот или видео$'
        dialog = wait_for(lambda: xdotool('search', '--name', title), what='the file dialog').split()[0]
        xdotool('windowfocus', '--sync', dialog)
        xdotool('type', '--window', dialog, '--delay', '20', ' '.join(f'"{folder}/{name}"' for name in files))
        xdotool('key', '--window', dialog, 'Return')
        wait_for(lambda: not xdotool('search', '--name', title), what='the dialog closed')

        service.control('/faults', {'path': '/support/reports', 'status': 500, 'raw_body': 'oops'})
        press(program, 'supportSend')
        wait_for(lambda: sent(service, 'POST', '/support/reports'), what='the report')

        def status_shown():
            found = report_card()
            if found is None:
                return None
            count, box = colour_box(found[0], STATUS_FILL, step=1, tolerance=0)
            return box if count > 400 * 20 and inside(found[1], box) else None

        wait_for(status_shown, what='the failure in the form')
        screenshot(program.window, 'share-support-failed')

        # Sent again as it stands: the same texts and files.
        press(program, 'supportSend')
        wait_for(lambda: len(sent(service, 'POST', '/support/reports')) == 2, what='the second report')
        wait_for(lambda: colour_box(screenshot(program.window), SUCCESS_FILL, step=1, tolerance=0)[0] > 2000,
                 what='the success banner')
        screenshot(program.window, 'share-support-sent')
        failed, done = sent(service, 'POST', '/support/reports')
        self.assertEqual([failed['status'], done['status']], [500, 201])
        names = ['source', 'what_did_you_do', 'expected', 'actual', 'include_board_link', 'context_json', 'board_url',
                 'attachments', 'attachments']
        self.assertEqual([part['name'] for part in done['parts']], names)
        self.assertEqual([(part['filename'], part['size']) for part in done['parts'][-2:]], list(files.items()))
        fields = {part['name']: part['size'] for part in done['parts'][1:4]}
        self.assertEqual(fields, {'what_did_you_do': len('moved a sticker'), 'expected': len('it stays'),
                                  'actual': len('it jumped')})
        with open(os.path.join(service.data, 'db.json')) as file:
            report = json.load(file)['support_reports'][-1]
        self.assertEqual({name: report['fields'][name] for name in ('what_did_you_do', 'expected', 'actual')},
                         {'what_did_you_do': 'moved a sticker', 'expected': 'it stays', 'actual': 'it jumped'})
        self.assertTrue(report['fields']['board_url'].endswith('/board/b-sketches'), report['fields']['board_url'])
        self.assertEqual(program.close(), 0)


if __name__ == '__main__':
    unittest.main()
