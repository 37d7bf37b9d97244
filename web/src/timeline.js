/*
 * timeline.js: this study's own part of its page, the one file of the site that is the
 * researcher's to edit.
 *
 * The page runs one jsPsych timeline:
 *
 *   browser check, preload of the media of the trials below,
 *   ...before(jsPsych, study),
 *   the welcome (its Start enabled once every picture of the study is decoded),
 *   the wheel practice, the boundary trials of the participant's plan,
 *   ...after(jsPsych, study),
 *   full screen left,
 *
 * and then shows the thank-you text while it hands the data over. Put consent, instructions,
 * questionnaires or trials of your own into `before` and `after`: any jsPsych trial or
 * timeline of a plugin the page has (jsPsychHtmlButtonResponse, jsPsychHtmlKeyboardResponse,
 * jsPsychInstructions, jsPsychSurveyText, jsPsychSurveyLikert, jsPsychSurveyMultiChoice,
 * jsPsychPreload, jsPsychFullscreen, jsPsychBrowserCheck). Their data goes with the boundary
 * trials' and `boundary-lab study import` keeps it (data/ID/ID-page-trials.json).
 *
 * `study` is { participant, condition, recruitmentId, parameters } (parameters: the address's,
 * a URLSearchParams). Translate the texts below for a study in another language.
 *
 * boundary-lab study export-web writes this file into the site when the site has none, and
 * over one that an earlier export wrote unchanged; once you have edited it, every later export
 * keeps it as it is (it tells by the SHA-256 it recorded in study.json).
 */
window.boundaryStudyTimeline = {
  texts: {
    // The welcome's pages (HTML); the last one has Start.
    welcome: [
      '<h1>Welcome</h1><p>In each trial you look for the boundary between two kinds of egg. ' +
        'Turn the mouse wheel over the picture to change it, ask with “Hatch!”, and set and ' +
        'submit your estimate of the boundary.</p>' +
        '<p>Please use a mouse with a wheel, and keep this window open until the end. A short ' +
        'practice with the wheel comes first.</p>',
    ],
    start: 'Start',
    next: 'Next',
    previous: 'Back',
    // While the pictures load, under the welcome: {done} and {all} are the counts.
    loading: 'Loading the pictures… {done} of {all}',
    ready: 'Everything is loaded: press Start.',
    thankYou: '<h1>Thank you</h1><p>Your part is done.</p>',
  },

  // Trials before the welcome, e.g. a consent:
  //   { type: jsPsychHtmlButtonResponse, stimulus: '<p>I agree to take part …</p>',
  //     choices: ['I agree'], data: { consent: true } }
  before: (jsPsych, study) => [],

  // Trials after the last boundary trial, e.g. a questionnaire:
  //   { type: jsPsychSurveyText, questions: [{ prompt: 'Your age?', name: 'age' }] }
  after: (jsPsych, study) => [],
};
