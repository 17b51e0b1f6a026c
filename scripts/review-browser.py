#!/usr/bin/python3
"""The review report in headless Chromium, driven through chromedriver.

usage: review-browser.py check REVIEW_DIR DOWNLOAD_DIR [KEEP]   the review of a run
       review-browser.py open REVIEW_DIR SECONDS            opens within SECONDS, no script error
       review-browser.py shoot REVIEW_DIR PICTURE_PREFIX TRUTH  the list, the viewer, a correction
       review-browser.py applied CORRECTIONS REPORT_JSON BEFORE_DIR AFTER_DIR

check: the page opens with no script error and shows its thumbnails; the keys move between pages;
a dragged side and a picked choice change the downloaded corrections file to exactly the crop the
viewer shows; with KEEP, that file (a dragged side and a whole page) is copied there, to be
applied.

shoot: TRUTH holds the content boxes of the run's inputs (the generated captures' truth.txt); the
viewer and the correction show the page to check whose crop is furthest wrong against them.

applied: the outputs of a run (BEFORE_DIR, a copy; REPORT_JSON its report) against the same outputs
once the corrections were applied (AFTER_DIR): the corrected pages hold exactly their rectangles of
the input's pixels, and everything else is as it was.

Each prints what failed and exits 1 when anything did.
"""
import json
import os
import shutil
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print('review-browser: FAILED: ' + what, file=sys.stderr)


def browser(download_dir=None, size=(1280, 1000)):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                     '--window-size=%d,%d' % size, '--allow-file-access-from-files'):
        options.add_argument(argument)
    if download_dir:
        options.add_experimental_option('prefs', {
            'download.default_directory': download_dir, 'download.prompt_for_download': False})
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def open_review(driver, folder, limit=20.0):
    start = time.monotonic()
    driver.get('file://' + os.path.abspath(folder) + '/index.html')
    while driver.execute_script("return document.body.getAttribute('data-ready')") != 'yes':
        if time.monotonic() - start > limit:
            break
        time.sleep(0.02)
    return time.monotonic() - start


def script_errors(driver):
    logged = [entry['message'] for entry in driver.get_log('browser')
              if entry['level'] == 'SEVERE']
    counted = driver.execute_script("return document.body.getAttribute('data-script-errors')")
    return logged + ([counted + ' script errors'] if counted else [])


def viewer_index(driver):
    return driver.execute_script(
        "var v = document.getElementById('viewer'); return v.hidden ? null : "
        "Number(v.getAttribute('data-index'))")


def shown_crop(driver):
    text = driver.find_element(By.ID, 'crop-text').get_attribute('data-crop')
    return [int(v) for v in text.split(',')]


def downloaded(driver, folder, before):
    driver.find_element(By.CSS_SELECTOR, '#viewer .download').click()
    for _ in range(200):
        names = [n for n in os.listdir(folder) if n.endswith('.json') and n not in before]
        if names:
            path = os.path.join(folder, sorted(names)[-1])
            time.sleep(0.1)
            with open(path, encoding='utf-8') as f:
                return path, f.read()
        time.sleep(0.05)
    return None, ''


def check(folder, download_dir, keep=None):
    report = json.load(open(os.path.join(folder, 'report.json'), encoding='utf-8'))['pages']
    driver = browser(download_dir)
    try:
        open_review(driver, folder)
        expect(driver.execute_script("return document.body.getAttribute('data-ready')") == 'yes',
               'the review did not finish opening')
        # Every thumbnail on the first screen shows a picture, once scrolled to (they load lazily).
        for y in range(0, 40000, 600):
            driver.execute_script('window.scrollTo(0, %d)' % y)
            time.sleep(0.03)
        time.sleep(0.5)
        driver.execute_script('window.scrollTo(0, 0)')
        missing = driver.execute_script(
            "return Array.from(document.querySelectorAll('#pages img')).filter("
            "function (i) { return !i.complete || i.naturalWidth === 0; }).length")
        cards = driver.find_elements(By.CSS_SELECTOR, '#pages .card')
        expect(len(cards) == min(len(report), 48), '%d cards for %d pages' % (len(cards), len(report)))
        expect(missing == 0, '%d thumbnails did not load' % missing)
        to_check = [i for i, p in enumerate(report) if p['check']]
        first = [int(c.get_attribute('data-index')) for c in cards[:len(to_check)]]
        expect(sorted(first) == to_check, 'the pages to check do not come first: %s' % first)

        # The keys: Enter opens a card, the arrows move, C goes to the next page to check,
        # Escape goes back to the list.
        cards[0].send_keys(Keys.ENTER)
        order = [int(c.get_attribute('data-index')) for c in cards]
        expect(viewer_index(driver) == order[0], 'Enter did not open the first page')
        if to_check:
            # A page to check is shown on its preview.
            time.sleep(0.5)
            shown = driver.execute_script(
                "var i = document.querySelector('#viewer .stage img'); return i ? "
                "[i.getAttribute('src'), i.complete && i.naturalWidth > 0] : null")
            expect(shown and shown[0].startswith('previews/') and shown[1],
                   'the page to check is not shown on its preview: %s' % shown)
        body = driver.find_element(By.TAG_NAME, 'body')
        body.send_keys(Keys.ARROW_RIGHT)
        expect(viewer_index(driver) == order[1], 'the right arrow did not show the next page')
        body.send_keys(Keys.ARROW_LEFT)
        expect(viewer_index(driver) == order[0], 'the left arrow did not show the page before')
        if len(to_check) > 1:
            body.send_keys('c')
            expect(viewer_index(driver) == order[1] and report[order[1]]['check'],
                   'C did not show the next page to check')
        body.send_keys(Keys.ESCAPE)
        expect(viewer_index(driver) is None, 'Escape did not go back to the list')

        # A correction by dragging the left side in, one by a picked choice on another page.
        cards = driver.find_elements(By.CSS_SELECTOR, '#pages .card')
        cards[0].click()
        page = report[viewer_index(driver)]
        before = shown_crop(driver)
        expect(before == page['written'], 'the viewer shows %s, the page wrote %s'
               % (before, page['written']))
        handle = driver.find_element(By.CSS_SELECTOR, '#viewer .handle.h-left')
        svg = driver.find_element(By.CSS_SELECTOR, '#viewer .stage svg')
        box = driver.execute_script('return arguments[0].getBoundingClientRect().toJSON()', svg)
        start = driver.execute_script('return arguments[0].getBoundingClientRect().toJSON()',
                                      handle)
        ActionChains(driver).move_to_element(handle).click_and_hold().move_by_offset(
            int(box['width'] * 0.1), 0).release().perform()
        dragged = shown_crop(driver)
        expect(dragged[0] > before[0] and dragged[1:] == before[1:],
               'dragging the left side gave %s from %s (handle at %s)' % (dragged, before, start))
        body = driver.find_element(By.TAG_NAME, 'body')
        body.send_keys(Keys.ARROW_RIGHT)
        second = report[viewer_index(driver)]
        driver.find_element(By.CSS_SELECTOR, '[data-pick="whole"]').click()
        whole = shown_crop(driver)
        expect(whole == [0, 0, second['width'], second['height']],
               'whole page shows %s' % whole)
        seen = set(os.listdir(download_dir))
        path, text = downloaded(driver, download_dir, seen)
        expect(path is not None, 'no corrections file was downloaded')
        expected = {'corrections': sorted([
            {'input': page['input'], 'page': page['page'], 'written': dragged},
            {'input': second['input'], 'page': second['page'], 'written': whole}],
            key=lambda c: [p['input'] for p in report].index(c['input']) * 100000 + c['page'])}
        if path:
            saved = json.loads(text)
            saved['corrections'].sort(
                key=lambda c: [p['input'] for p in report].index(c['input']) * 100000 + c['page'])
            expect(saved == expected, 'the corrections file holds %s, not %s' % (text, expected))
            if keep:
                shutil.copyfile(path, keep)
        # Back to as written: the correction is gone from the next file; the other stays, also
        # after the page is opened again.
        driver.find_element(By.CSS_SELECTOR, '[data-pick="written"]').click()
        expect(shown_crop(driver) == second['written'], 'as written did not undo the correction')
        open_review(driver, folder)
        driver.find_elements(By.CSS_SELECTOR, '#pages .card')[0].click()
        expect(shown_crop(driver) == dragged, 'the correction was not kept by the browser')
        path, text = downloaded(driver, download_dir, set(os.listdir(download_dir)))
        kept = [{'input': page['input'], 'page': page['page'], 'written': dragged}]
        expect(path is not None and json.loads(text)['corrections'] == kept,
               'after undoing one correction the file holds %s, not %s' % (text, kept))
        # File names stay text: none of them became markup.
        expect(driver.title.startswith('Border removal review'), 'the title is %r' % driver.title)
        expect(not driver.find_elements(By.CSS_SELECTOR, 'img[src="x"]'),
               'a file name was read as markup')
        errors = script_errors(driver)
        expect(not errors, 'script errors: %s' % errors)
    finally:
        driver.quit()


def open_only(folder, seconds):
    driver = browser()
    try:
        # The first load starts the browser's own caches; the second is what a person waits for.
        open_review(driver, folder, 60)
        took = open_review(driver, folder, 60)
        pages = driver.execute_script("return document.querySelectorAll('#pages .card').length")
        expect(pages > 0, 'no card shown')
        expect(took < seconds, 'the review took %.2f s to open (limit %g s)' % (took, seconds))
        errors = script_errors(driver)
        expect(not errors, 'script errors: %s' % errors)
        print('review-browser: opened in %.2f s' % took)
    finally:
        driver.quit()


def worst_side(pages, truth):
    """The page to check and the side of it whose written crop is furthest wrong against the
    generator's content boxes (TRUTH, rows of name left top right bottom), with where a person
    would drag that side: out to the content's edge where the crop cuts content, else in to the
    paper's edge where it keeps border (the lines between the crop's edge and the content that
    are mostly dark). None when every crop to check is right."""
    import numpy
    from PIL import Image
    boxes = {}
    for line in open(truth, encoding='utf-8'):
        fields = line.split()
        if fields and not line.startswith('#'):
            boxes[fields[0]] = [int(v) for v in fields[1:5]]
    best = None  # (how wrong, lost, index, side, target)
    for i, page in enumerate(pages):
        name = os.path.basename(page['input'])[:-len('.tif')]
        box = boxes.get(name[:-len('_g4')] if name.endswith('_g4') else name)
        if not page['check'] or box is None:
            continue
        grey = None
        written = page['written']
        for side in range(4):
            outward = -1 if side < 2 else 1  # the direction a side moves to take more of the page
            lost = (written[side] - box[side]) * -outward
            if lost > 0:
                candidate = (lost, True, i, side, box[side])
            else:
                if grey is None:
                    picture = Image.open(page['input'])
                    picture.seek(page['page'])
                    grey = numpy.asarray(picture.convert('L'), dtype=numpy.float32)
                # Mean darkness of each line from the crop's edge in towards the content, across
                # the content's span.
                if side % 2 == 0:
                    span = grey[box[1]:box[3]]
                    lines = [span[:, x].mean() for x in
                             (range(written[0], box[0]) if side == 0 else
                              range(written[2] - 1, box[2] - 1, -1))]
                else:
                    span = grey[:, box[0]:box[2]]
                    lines = [span[y].mean() for y in
                             (range(written[1], box[1]) if side == 1 else
                              range(written[3] - 1, box[3] - 1, -1))]
                kept = next((n for n, level in enumerate(lines) if level >= 128), len(lines))
                if kept == 0:
                    continue
                candidate = (kept, False, i, side, written[side] + kept * -outward)
            key = (candidate[1], candidate[0], -i)
            if best is None or key > (best[1], best[0], -best[2]):
                best = candidate
    return None if best is None else best[2:]


def shoot(folder, prefix, truth):
    """The list; the page to check whose crop is furthest wrong, in the viewer; then the side that
    is wrong dragged to where a person would put it (see worst_side)."""
    report = json.load(open(os.path.join(folder, 'report.json'), encoding='utf-8'))['pages']
    sides = ['left', 'top', 'right', 'bottom']
    worst = worst_side(report, truth)
    chosen, side, target = worst if worst else (0, None, None)
    driver = browser(size=(1280, 900))
    try:
        open_review(driver, folder)
        time.sleep(1)
        driver.save_screenshot(prefix + '-list.png')
        driver.find_element(By.CSS_SELECTOR, '#pages .card[data-index="%d"]' % chosen).click()
        time.sleep(1)
        driver.save_screenshot(prefix + '-viewer.png')
        if side is not None:
            page = report[chosen]
            handle = driver.find_element(By.CSS_SELECTOR, '#viewer .handle.h-' + sides[side])
            svg = driver.find_element(By.CSS_SELECTOR, '#viewer .stage svg')
            box = driver.execute_script('return arguments[0].getBoundingClientRect().toJSON()',
                                        svg)
            scale = box['width'] / page['width']
            offset = (target - page['written'][side]) * scale
            ActionChains(driver).move_to_element(handle).click_and_hold().move_by_offset(
                int(offset) if side % 2 == 0 else 0,
                int(offset) if side % 2 == 1 else 0).release().perform()
        time.sleep(0.5)
        driver.save_screenshot(prefix + '-correction.png')
    finally:
        driver.quit()


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(d, name), folder)
                  for d, _, names in os.walk(folder) for name in names)


def applied(corrections, report, before, after):
    """The outputs after a corrections run against those before it: every page corrected holds
    exactly its rectangle of the input page's pixels, the other pages of its file are as they
    were, and every other output file is byte for byte the one before."""
    from PIL import Image, ImageChops
    pages = json.load(open(report, encoding='utf-8'))['pages']
    fixes = {(c['input'], c['page']): c['written']
             for c in json.load(open(corrections, encoding='utf-8'))['corrections']}
    expect(len(fixes) >= 2, '%d corrections to apply' % len(fixes))
    output_of = {p['input']: p['output'] for p in pages}
    rewritten = {os.path.relpath(output_of[source], after) for source, _ in fixes}
    expect(files_below(before) == files_below(after),
           'the corrections run left other output files: %s' % files_below(after))

    def pixels(path, index):
        picture = Image.open(path)
        picture.seek(index)
        return picture.convert('RGB')

    def same(a, b):
        return a.size == b.size and ImageChops.difference(a, b).getbbox() is None

    for name in files_below(before):
        if name in rewritten:
            continue
        with open(os.path.join(before, name), 'rb') as a, open(os.path.join(after, name), 'rb') as b:
            expect(a.read() == b.read(), '%s changed, though none of its pages was corrected' % name)
    for page in pages:
        if os.path.relpath(page['output'], after) not in rewritten:
            continue
        got = pixels(page['output'], page['page'])
        rect = fixes.get((page['input'], page['page']))
        if rect:
            want = pixels(page['input'], page['page']).crop(tuple(rect))
            expect(same(got, want), 'page %d of %s is %s, not exactly the input\'s %s'
                   % (page['page'], page['output'], got.size, rect))
        else:
            old = pixels(os.path.join(before, os.path.relpath(page['output'], after)), page['page'])
            expect(same(got, old), 'page %d of %s, not corrected, changed'
                   % (page['page'], page['output']))


def main():
    if sys.argv[1] == 'applied':
        applied(*sys.argv[2:6])
        return 1 if failures else 0
    what, folder, third = sys.argv[1:4]
    if what == 'check':
        check(folder, third, sys.argv[4] if len(sys.argv) > 4 else None)
    elif what == 'open':
        open_only(folder, float(third))
    else:
        shoot(folder, third, sys.argv[4])
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
