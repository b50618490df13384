/*
 * Holds every report text once, in English and four translations, as a table built on first use
 * and shared by reference with every later caller. The English column is the key that the page
 * model stores, and lookups go through translateText: Plot::displayTitle looks up "Difference" and
 * the plot title, Series::displayLabel looks up the series name, and the CSV writer looks up the
 * page title and setup keys. A note pattern's line feed reaches the CSV, because oneLineArguments
 * blanks line breaks only in arguments and labels. writeCommentLines therefore turns each
 * two-sentence pattern here into two "# " lines. A pattern's " | " is kept as well, since notes
 * skip barsToSlashes.
 */
#include "report/Texts.h"

namespace tarnel {

// Report texts: page, plot and axis titles, series names, note patterns and setup keys.
// Columns: English key, German, French, Italian, Spanish. Placeholders {0}..{9} are filled by note
// rendering; plot titles and axis labels carry no commas (the CSV data rows are comma separated),
// setup keys carry no ": " (the CSV reader splits setup lines there).
const std::vector<TextRow>& reportTextTable() {
    // A function-local static: the vector is built once, on the first call, and C++ makes
    // concurrent first calls wait for that single build. A comma in a plot title would break the
    // join the writer relies on: the plot line keeps "A, B", while cellText turns the data rows'
    // first column into "A  B". Translations may use the numbered placeholders in their own order,
    // as the German "decay slower" rows put {2} before {1}, and an English key may too, as in "No
    // mirrored components above {1} dB at {0} Hz".
    static const std::vector<TextRow> table = {
        // Page titles
        {"Frequency response", "Frequenzgang", "Réponse en fréquence", "Risposta in frequenza", "Respuesta en frecuencia"},
        {"Harmonics", "Harmonische", "Harmoniques", "Armoniche", "Armónicos"},
        {"Impulse response", "Impulsantwort", "Réponse impulsionnelle", "Risposta all'impulso", "Respuesta al impulso"},
        {"Dynamics: attack and release", "Dynamik: Attack und Release", "Dynamique : attaque et relâchement",
         "Dinamica: attacco e rilascio", "Dinámica: ataque y liberación"},
        {"Pre-Test: observed properties", "Vortest: beobachtete Eigenschaften", "Pré-test : propriétés observées",
         "Pre-test: proprietà osservate", "Prueba previa: propiedades observadas"},
        {"Reverb", "Hall", "Réverbération", "Riverbero", "Reverberación"},
        // Plot titles, axis labels and series names
        {"Magnitude", "Amplitudengang", "Amplitude", "Ampiezza", "Magnitud"},
        {"Phase", "Phasengang", "Phase", "Fase", "Fase"},
        {"Spectrum", "Spektrum", "Spectre", "Spettro", "Espectro"},
        {"Waveform", "Wellenform", "Forme d'onde", "Forma d'onda", "Forma de onda"},
        {"Envelope", "Hüllkurve", "Enveloppe", "Inviluppo", "Envolvente"},
        {"Gain change after level step", "Verstärkungsänderung nach Pegelsprung", "Variation de gain après un saut de niveau",
         "Variazione di guadagno dopo un salto di livello", "Cambio de ganancia tras un salto de nivel"},
        {"Fundamental gain", "Verstärkung der Grundwelle", "Gain du fondamental", "Guadagno della fondamentale",
         "Ganancia de la fundamental"},
        {"Energy decay (Schroeder)", "Energieabfall (Schroeder)", "Décroissance de l'énergie (Schroeder)",
         "Decadimento dell'energia (Schroeder)", "Caída de energía (Schroeder)"},
        {"Reverb time per octave", "Nachhallzeit pro Oktave", "Temps de réverbération par octave",
         "Tempo di riverberazione per ottava", "Tiempo de reverberación por octava"},
        {"Difference", "Differenz", "Différence", "Differenza", "Diferencia"},
        {"Frequency / Hz", "Frequenz / Hz", "Fréquence / Hz", "Frequenza / Hz", "Frecuencia / Hz"},
        {"Gain / dB", "Verstärkung / dB", "Gain / dB", "Guadagno / dB", "Ganancia / dB"},
        {"Phase / degrees", "Phase / Grad", "Phase / degrés", "Fase / gradi", "Fase / grados"},
        {"Level / dBFS peak", "Pegel / dBFS Spitze", "Niveau / dBFS crête", "Livello / dBFS di picco", "Nivel / dBFS de pico"},
        {"Level over time", "Pegelverlauf", "Niveau en fonction du temps", "Livello nel tempo", "Nivel en el tiempo"},
        {"Level / dBFS", "Pegel / dBFS", "Niveau / dBFS", "Livello / dBFS", "Nivel / dBFS"},
        {"Input", "Eingang", "Entrée", "Ingresso", "Entrada"},
        // Dynamics and impulse notes
        {"Gain change {0} dB | attack {1} ms (90 %) | release {2} ms (back to 10 %) | tone {3} Hz",
         "Verstärkungsänderung {0} dB | Attack {1} ms (90 %) | Release {2} ms (zurück auf 10 %) | Ton {3} Hz",
         "Variation de gain {0} dB | attaque {1} ms (90 %) | relâchement {2} ms (retour à 10 %) | sinus {3} Hz",
         "Variazione di guadagno {0} dB | attacco {1} ms (90 %) | rilascio {2} ms (ritorno al 10 %) | tono {3} Hz",
         "Cambio de ganancia {0} dB | ataque {1} ms (90 %) | liberación {2} ms (vuelta al 10 %) | tono {3} Hz"},
        {"Sine at the test frequency: -42 dBFS probe -> {0} dBFS for 1 s (attack), back to -42 dBFS for 2 s (release). "
         "Reported latency aligned.",
         "Sinus bei der Testfrequenz: Messpegel -42 dBFS -> {0} dBFS für 1 s (Attack), zurück auf -42 dBFS für 2 s "
         "(Release). Gemeldete Latenz ausgeglichen.",
         "Sinus à la fréquence de test : niveau de sonde -42 dBFS -> {0} dBFS pendant 1 s (attaque), retour à -42 dBFS "
         "pendant 2 s (relâchement). Latence annoncée compensée.",
         "Seno alla frequenza di test: livello di sonda -42 dBFS -> {0} dBFS per 1 s (attacco), ritorno a -42 dBFS per "
         "2 s (rilascio). Latenza dichiarata compensata.",
         "Seno a la frecuencia de prueba: nivel de sonda -42 dBFS -> {0} dBFS durante 1 s (ataque), vuelta a -42 dBFS "
         "durante 2 s (liberación). Latencia declarada compensada."},
        {"Level window {0} ms; faster attacks are smeared by this window.",
         "Pegelfenster {0} ms; schnellere Attacks werden von diesem Fenster verschliffen.",
         "Fenêtre de niveau {0} ms ; les attaques plus rapides sont lissées par cette fenêtre.",
         "Finestra di livello {0} ms; gli attacchi più rapidi vengono smussati da questa finestra.",
         "Ventana de nivel {0} ms; los ataques más rápidos quedan suavizados por esta ventana."},
        {"Not settled within the observation window.", "Innerhalb des Beobachtungsfensters nicht eingeschwungen.",
         "Non stabilisé dans la fenêtre d'observation.", "Non assestato entro la finestra di osservazione.",
         "No estabilizado dentro de la ventana de observación."},
        {"Waterfall", "Wasserfall", "Cascade", "Cascata", "Cascada"},
        {"Pre-ringing: {0} ms before zero, strongest {1} dB re peak. Post-ringing: {2} ms after the peak (both down to "
         "-60 dB).",
         "Vorschwingen: {0} ms vor dem Nullpunkt, am stärksten {1} dB relativ zur Spitze. Nachschwingen: {2} ms nach "
         "der Spitze (beide bis -60 dB).",
         "Pré-oscillation : {0} ms avant le zéro, la plus forte à {1} dB du pic. Post-oscillation : {2} ms après le pic "
         "(toutes deux jusqu'à -60 dB).",
         "Pre-oscillazione: {0} ms prima dello zero, massima {1} dB rispetto al picco. Post-oscillazione: {2} ms dopo "
         "il picco (entrambe fino a -60 dB).",
         "Preoscilación: {0} ms antes del cero, la más fuerte {1} dB respecto al pico. Postoscilación: {2} ms después "
         "del pico (ambas hasta -60 dB)."},
        {"No pre-ringing above -60 dB. Post-ringing: {0} ms after the peak (down to -60 dB).",
         "Kein Vorschwingen über -60 dB. Nachschwingen: {0} ms nach der Spitze (bis -60 dB).",
         "Aucune pré-oscillation au-dessus de -60 dB. Post-oscillation : {0} ms après le pic (jusqu'à -60 dB).",
         "Nessuna pre-oscillazione sopra -60 dB. Post-oscillazione: {0} ms dopo il picco (fino a -60 dB).",
         "Sin preoscilación por encima de -60 dB. Postoscilación: {0} ms después del pico (hasta -60 dB)."},
        // Channel notes
        {"Stereo: left and right measured separately.", "Stereo: links und rechts getrennt gemessen.",
         "Stéréo : gauche et droite mesurés séparément.", "Stereo: sinistro e destro misurati separatamente.",
         "Estéreo: izquierdo y derecho medidos por separado."},
        {"Mono in, stereo out: left and right measured separately.",
         "Mono-Eingang, Stereo-Ausgang: links und rechts getrennt gemessen.",
         "Entrée mono, sortie stéréo : gauche et droite mesurés séparément.",
         "Ingresso mono, uscita stereo: sinistro e destro misurati separatamente.",
         "Entrada mono, salida estéreo: izquierdo y derecho medidos por separado."},
        {"Channels independent (dual mono): no crosstalk from left to right.",
         "Kanäle unabhängig (Dual-Mono): kein Übersprechen von links nach rechts.",
         "Canaux indépendants (double mono) : aucune diaphonie de gauche à droite.",
         "Canali indipendenti (doppio mono): nessuna diafonia da sinistra a destra.",
         "Canales independientes (mono dual): sin diafonía de izquierda a derecha."},
        {"Channels linked: crosstalk left to right {0} dB.", "Kanäle gekoppelt: Übersprechen von links nach rechts {0} dB.",
         "Canaux liés : diaphonie de gauche à droite {0} dB.", "Canali collegati: diafonia da sinistra a destra {0} dB.",
         "Canales vinculados: diafonía de izquierda a derecha {0} dB."},
        {"Left and right identical (L = R).", "Links und rechts identisch (L = R).", "Gauche et droite identiques (L = R).",
         "Sinistro e destro identici (L = R).", "Izquierdo y derecho idénticos (L = R)."},
        {"Left and right differ: max. {0}{2} in {1}.", "Links und rechts verschieden: max. {0}{2} in {1}.",
         "Gauche et droite diffèrent : max. {0}{2} dans {1}.", "Sinistro e destro differiscono: max. {0}{2} in {1}.",
         "Izquierdo y derecho difieren: máx. {0}{2} en {1}."},
        {"Waterfall and spectrogram: left channel.", "Wasserfall und Spektrogramm: linker Kanal.",
         "Cascade et spectrogramme : canal gauche.", "Cascata e spettrogramma: canale sinistro.",
         "Cascada y espectrograma: canal izquierdo."},
        {"Mono plugin: one channel measured.", "Mono-Plugin: ein Kanal gemessen.", "Plugin mono : un canal mesuré.",
         "Plugin mono: un canale misurato.", "Plugin mono: un canal medido."},
        {"Stereo return: left and right measured separately.", "Stereo-Rückweg: links und rechts getrennt gemessen.",
         "Retour stéréo : gauche et droite mesurés séparément.", "Ritorno stereo: sinistro e destro misurati separatamente.",
         "Retorno estéreo: izquierdo y derecho medidos por separado."},
        {"Off", "Aus", "Désactivé", "Disattivato", "Desactivado"},
        // Harmonics and impulse notes
        {"Red: aliasing. Harmonics above {0} Hz (Nyquist) fold back into the audio band; the label gives the harmonic "
         "(7× = seventh). Details on the Aliasing page.",
         "Rot: Aliasing. Harmonische über {0} Hz (Nyquist) falten in das Audioband zurück; die Beschriftung nennt die "
         "Harmonische (7× = siebte). Details auf der Seite Aliasing.",
         "Rouge : aliasing. Les harmoniques au-dessus de {0} Hz (Nyquist) se replient dans la bande audio ; l'étiquette "
         "indique l'harmonique (7× = septième). Détails sur la page Aliasing.",
         "Rosso: aliasing. Le armoniche sopra {0} Hz (Nyquist) si ripiegano nella banda audio; l'etichetta indica "
         "l'armonica (7× = settima). Dettagli nella pagina Aliasing.",
         "Rojo: aliasing. Los armónicos por encima de {0} Hz (Nyquist) se pliegan de vuelta a la banda de audio; la "
         "etiqueta indica el armónico (7× = séptimo). Detalles en la página Aliasing."},
        {"No aliasing visible (harmonics above {0} Hz would show in red).",
         "Kein Aliasing sichtbar (Harmonische über {0} Hz würden rot erscheinen).",
         "Aucun aliasing visible (les harmoniques au-dessus de {0} Hz apparaîtraient en rouge).",
         "Nessun aliasing visibile (le armoniche sopra {0} Hz apparirebbero in rosso).",
         "Sin aliasing visible (los armónicos por encima de {0} Hz aparecerían en rojo)."},
        {"Waterfall: {0} slices over {1} ms (the time the response takes from zero to fall 60 dB below its peak); each "
         "slice is the spectrum from its start time on, in dB re the first slice.",
         "Wasserfall: {0} Schnitte über {1} ms (die Zeit, die die Antwort ab dem Nullpunkt braucht, um 60 dB unter "
         "ihre Spitze zu fallen); jeder Schnitt ist das Spektrum ab seiner Startzeit, in dB relativ zum ersten "
         "Schnitt.",
         "Cascade : {0} tranches sur {1} ms (le temps que met la réponse, depuis le zéro, pour chuter de 60 dB sous "
         "son pic) ; chaque tranche est le spectre à partir de son instant de début, en dB par rapport à la première "
         "tranche.",
         "Cascata: {0} sezioni su {1} ms (il tempo che la risposta impiega, dallo zero, per scendere di 60 dB sotto "
         "il picco); ogni sezione è lo spettro dal suo istante iniziale in poi, in dB rispetto alla prima sezione.",
         "Cascada: {0} cortes en {1} ms (el tiempo que tarda la respuesta, desde el cero, en caer 60 dB por debajo de "
         "su pico); cada corte es el espectro desde su instante inicial, en dB respecto al primer corte."},
        {"Time / ms", "Zeit / ms", "Temps / ms", "Tempo / ms", "Tiempo / ms"},
        {"Time / s", "Zeit / s", "Temps / s", "Tempo / s", "Tiempo / s"},
        {"Amplitude (normalized to input)", "Amplitude (normiert auf den Eingang)", "Amplitude (normalisée à l'entrée)",
         "Ampiezza (normalizzata all'ingresso)", "Amplitud (normalizada a la entrada)"},
        {"Level / dB re peak", "Pegel / dB rel. Spitze", "Niveau / dB réf. pic", "Livello / dB rif. picco",
         "Nivel / dB ref. pico"},
        {"Attack", "Attack", "Attaque", "Attacco", "Ataque"},
        {"Release", "Release", "Relâchement", "Rilascio", "Liberación"},
        {"Gain change / dB", "Verstärkungsänderung / dB", "Variation de gain / dB", "Variazione di guadagno / dB",
         "Cambio de ganancia / dB"},
        {"Attack / release (90 %):", "Attack / Release (90 %):", "Attaque / relâchement (90 %) :",
         "Attacco / rilascio (90 %):", "Ataque / liberación (90 %):"},
        {"{0} {1} / {2} ms;", "{0} {1} / {2} ms;", "{0} {1} / {2} ms ;", "{0} {1} / {2} ms;", "{0} {1} / {2} ms;"},
        {"Static curve", "Statische Kennlinie", "Courbe statique", "Curva statica", "Curva estática"},
        {"Input / dBFS", "Eingang / dBFS", "Entrée / dBFS", "Ingresso / dBFS", "Entrada / dBFS"},
        {"Output / dBFS", "Ausgang / dBFS", "Sortie / dBFS", "Uscita / dBFS", "Salida / dBFS"},
        {"Output", "Ausgang", "Sortie", "Uscita", "Salida"},
        {"Relative gain / dB", "Relative Verstärkung / dB", "Gain relatif / dB", "Guadagno relativo / dB",
         "Ganancia relativa / dB"},
        {"Level / dB", "Pegel / dB", "Niveau / dB", "Livello / dB", "Nivel / dB"},
        {"Unwrapped phase", "Entfaltete Phase", "Phase déroulée", "Fase srotolata", "Fase desenrollada"},
        // Aliasing page
        {"Aliasing", "Aliasing", "Aliasing", "Aliasing", "Aliasing"},
        {"Sweep spectrogram", "Sweep-Spektrogramm", "Spectrogramme du balayage", "Spettrogramma dello sweep",
         "Espectrograma del barrido"},
        {"Input frequency / Hz", "Eingangsfrequenz / Hz", "Fréquence d'entrée / Hz", "Frequenza di ingresso / Hz",
         "Frecuencia de entrada / Hz"},
        {"Output frequency / Hz", "Ausgangsfrequenz / Hz", "Fréquence de sortie / Hz", "Frequenza di uscita / Hz",
         "Frecuencia de salida / Hz"},
        {"Spectrum at test frequency", "Spektrum bei der Testfrequenz", "Spectre à la fréquence de test",
         "Spettro alla frequenza di test", "Espectro a la frecuencia de prueba"},
        {"Level / dB re fundamental", "Pegel / dB rel. Grundwelle", "Niveau / dB réf. fondamental",
         "Livello / dB rif. fondamentale", "Nivel / dB ref. fundamental"},
        {"Aliasing {0} dB re fundamental (the mirrored harmonics of orders 2 to 60 at {1} Hz, summed); strongest: {2} "
         "at {3} Hz, {4} dB.",
         "Aliasing {0} dB relativ zur Grundwelle (die gespiegelten Harmonischen der Ordnungen 2 bis 60 bei {1} Hz, "
         "summiert); stärkste: {2} bei {3} Hz, {4} dB.",
         "Aliasing {0} dB par rapport au fondamental (les harmoniques repliées des ordres 2 à 60 à {1} Hz, sommées) ; "
         "la plus forte : {2} à {3} Hz, {4} dB.",
         "Aliasing {0} dB rispetto alla fondamentale (le armoniche speculari degli ordini da 2 a 60 a {1} Hz, "
         "sommate); la più forte: {2} a {3} Hz, {4} dB.",
         "Aliasing {0} dB respecto a la fundamental (los armónicos reflejados de los órdenes 2 a 60 a {1} Hz, "
         "sumados); el más fuerte: {2} a {3} Hz, {4} dB."},
        {"No mirrored components above -140 dB at {0} Hz.", "Keine gespiegelten Anteile über -140 dB bei {0} Hz.",
         "Aucune composante repliée au-dessus de -140 dB à {0} Hz.",
         "Nessuna componente speculare sopra -140 dB a {0} Hz.",
         "Ninguna componente reflejada por encima de -140 dB a {0} Hz."},
        {"Cyan to yellow: fundamental and harmonics. Red: mirror frequencies, harmonics above {0} Hz (Nyquist) folded "
         "back into the audio band. They are inharmonic.",
         "Cyan bis Gelb: Grundwelle und Harmonische. Rot: Spiegelfrequenzen, Harmonische über {0} Hz (Nyquist), in das "
         "Audioband zurückgefaltet. Sie sind unharmonisch.",
         "Du cyan au jaune : fondamental et harmoniques. Rouge : fréquences miroirs, harmoniques au-dessus de {0} Hz "
         "(Nyquist) repliées dans la bande audio. Elles sont inharmoniques.",
         "Dal ciano al giallo: fondamentale e armoniche. Rosso: frequenze speculari, armoniche sopra {0} Hz (Nyquist) "
         "ripiegate nella banda audio. Sono inarmoniche.",
         "De cian a amarillo: fundamental y armónicos. Rojo: frecuencias espejo, armónicos por encima de {0} Hz "
         "(Nyquist) plegados de vuelta a la banda de audio. Son inarmónicos."},
        {"Sweep {0} s, 20 Hz to {1} Hz at {2} dBFS; tone {3} Hz. Measured at the current sample rate.",
         "Sweep {0} s, 20 Hz bis {1} Hz bei {2} dBFS; Ton {3} Hz. Gemessen mit der aktuellen Samplerate.",
         "Balayage {0} s, de 20 Hz à {1} Hz à {2} dBFS ; sinus {3} Hz. Mesuré à la fréquence d'échantillonnage "
         "actuelle.",
         "Sweep {0} s, da 20 Hz a {1} Hz a {2} dBFS; tono {3} Hz. Misurato alla frequenza di campionamento attuale.",
         "Barrido {0} s, de 20 Hz a {1} Hz a {2} dBFS; tono {3} Hz. Medido a la frecuencia de muestreo actual."},
        {"Fundamental and harmonics", "Grundwelle und Harmonische", "Fondamental et harmoniques",
         "Fondamentale e armoniche", "Fundamental y armónicos"},
        {"Mirror frequencies (aliasing)", "Spiegelfrequenzen (Aliasing)", "Fréquences miroirs (aliasing)",
         "Frequenze speculari (aliasing)", "Frecuencias espejo (aliasing)"},
        {"Output spectrum", "Ausgangsspektrum", "Spectre de sortie", "Spettro di uscita", "Espectro de salida"},
        {"Impulse", "Impuls", "Impulsion", "Impulso", "Impulso"},
        // Setup keys
        {"Tool", "Werkzeug", "Outil", "Strumento", "Herramienta"},
        {"DUT", "Messobjekt", "Objet mesuré", "Oggetto misurato", "Objeto medido"},
        {"Vendor", "Hersteller", "Fabricant", "Produttore", "Fabricante"},
        {"Version", "Version", "Version", "Versione", "Versión"},
        {"Category", "Kategorie", "Catégorie", "Categoria", "Categoría"},
        {"Module", "Modul", "Module", "Modulo", "Módulo"},
        {"Class", "Klasse", "Classe", "Classe", "Clase"},
        {"Channels", "Kanäle", "Canaux", "Canali", "Canales"},
        {"Processing", "Verarbeitung", "Traitement", "Elaborazione", "Procesamiento"},
        {"Sample rate", "Samplerate", "Fréquence d'échantillonnage", "Frequenza di campionamento", "Frecuencia de muestreo"},
        {"Block size", "Blockgröße", "Taille de bloc", "Dimensione del blocco", "Tamaño de bloque"},
        {"Input level", "Eingangspegel", "Niveau d'entrée", "Livello di ingresso", "Nivel de entrada"},
        {"FFT size", "FFT-Größe", "Taille de FFT", "Dimensione FFT", "Tamaño de FFT"},
        {"Excitation", "Anregung", "Excitation", "Eccitazione", "Excitación"},
        {"Chain", "Kette", "Chaîne", "Catena", "Cadena"},
        {"Reference", "Referenz", "Référence", "Riferimento", "Referencia"},
        {"Stored", "Gespeichert", "Enregistré", "Memorizzato", "Guardado"},
        {"Audio interface", "Audio-Interface", "Interface audio", "Interfaccia audio", "Interfaz de audio"},
        // Frequency, harmonics and impulse notes
        {"Impulse excitation at {0} dBFS peak; FFT {1} at {2} Hz. Reported latency {3} samples is removed from the "
         "phase.",
         "Impulsanregung mit {0} dBFS Spitze; FFT {1} bei {2} Hz. Die gemeldete Latenz von {3} Samples wird aus der "
         "Phase entfernt.",
         "Excitation impulsionnelle à {0} dBFS crête ; FFT {1} à {2} Hz. La latence annoncée de {3} échantillons est "
         "retirée de la phase.",
         "Eccitazione impulsiva a {0} dBFS di picco; FFT {1} a {2} Hz. La latenza dichiarata di {3} campioni è rimossa "
         "dalla fase.",
         "Excitación por impulso a {0} dBFS de pico; FFT {1} a {2} Hz. La latencia declarada de {3} muestras se elimina "
         "de la fase."},
        {"Valid as a transfer function only for linear, time-invariant processing.\nUse Impulse to check repeatability "
         "and level dependence.",
         "Als Übertragungsfunktion nur für lineare, zeitinvariante Verarbeitung gültig.\nMit Impuls lassen sich "
         "Wiederholbarkeit und Pegelabhängigkeit prüfen.",
         "Valable comme fonction de transfert uniquement pour un traitement linéaire et invariant dans le "
         "temps.\nUtilisez Impulsion pour vérifier la répétabilité et la dépendance au niveau.",
         "Valida come funzione di trasferimento solo per un'elaborazione lineare e tempo-invariante.\nUsare Impulso "
         "per verificare ripetibilità e dipendenza dal livello.",
         "Válida como función de transferencia solo para un procesamiento lineal e invariante en el tiempo.\nUse "
         "Impulso para comprobar la repetibilidad y la dependencia del nivel."},
        {"THD {0} % | THD+N {1} % | tone {2} Hz | {3} harmonics in {4}-{5} Hz",
         "THD {0} % | THD+N {1} % | Ton {2} Hz | {3} Harmonische in {4}-{5} Hz",
         "THD {0} % | THD+N {1} % | sinus {2} Hz | {3} harmoniques dans {4}-{5} Hz",
         "THD {0} % | THD+N {1} % | tono {2} Hz | {3} armoniche in {4}-{5} Hz",
         "THD {0} % | THD+N {1} % | tono {2} Hz | {3} armónicos en {4}-{5} Hz"},
        {"Ratios refer to the OUTPUT fundamental; RMS summation; rectangular window on a coherent tone.",
         "Verhältnisse beziehen sich auf die Grundwelle am AUSGANG; RMS-Summierung; Rechteckfenster auf einem "
         "kohärenten Ton.",
         "Les rapports se réfèrent au fondamental de SORTIE ; sommation RMS ; fenêtre rectangulaire sur un sinus "
         "cohérent.",
         "I rapporti si riferiscono alla fondamentale in USCITA; somma RMS; finestra rettangolare su un tono coerente.",
         "Las relaciones se refieren a la fundamental de SALIDA; suma RMS; ventana rectangular sobre un tono "
         "coherente."},
        {"Zero = input impulse + reported latency ({0} samples). Peak offset from zero: {1} ms.",
         "Null = Eingangsimpuls + gemeldete Latenz ({0} Samples). Versatz der Spitze gegen Null: {1} ms.",
         "Zéro = impulsion d'entrée + latence annoncée ({0} échantillons). Décalage du pic par rapport à zéro : {1} ms.",
         "Zero = impulso di ingresso + latenza dichiarata ({0} campioni). Scostamento del picco dallo zero: {1} ms.",
         "Cero = impulso de entrada + latencia declarada ({0} muestras). Desplazamiento del pico respecto al cero: "
         "{1} ms."},
        {"Repeat error {0} %; 12 dB level-check error {1} %.",
         "Wiederholfehler {0} %; Fehler der 12-dB-Pegelprüfung {1} %.",
         "Erreur de répétition {0} % ; erreur du test de niveau à 12 dB {1} %.",
         "Errore di ripetizione {0} %; errore della verifica di livello a 12 dB {1} %.",
         "Error de repetición {0} %; error de la comprobación de nivel de 12 dB {1} %."},
        {"PROVISIONAL: unstable or level-dependent response; not a general linear transfer function.",
         "VORLÄUFIG: instabile oder pegelabhängige Antwort; keine allgemeine lineare Übertragungsfunktion.",
         "PROVISOIRE : réponse instable ou dépendante du niveau ; pas une fonction de transfert linéaire générale.",
         "PROVVISORIO: risposta instabile o dipendente dal livello; non è una funzione di trasferimento lineare "
         "generale.",
         "PROVISIONAL: respuesta inestable o dependiente del nivel; no es una función de transferencia lineal "
         "general."},
        {"Repeat/level checks passed; this does not prove general LTI behaviour.",
         "Wiederhol- und Pegelprüfung bestanden; das beweist kein allgemeines LTI-Verhalten.",
         "Tests de répétition et de niveau réussis ; cela ne prouve pas un comportement LTI général.",
         "Verifiche di ripetizione e di livello superate; ciò non dimostra un comportamento LTI generale.",
         "Comprobaciones de repetición y de nivel superadas; esto no demuestra un comportamiento LTI general."},
        {"Tail remains at capture end: extend observation before interpretation.",
         "Ausklang am Ende der Aufnahme noch vorhanden: vor der Auswertung länger beobachten.",
         "Une traîne subsiste en fin de capture : prolongez l'observation avant d'interpréter.",
         "Coda ancora presente alla fine della cattura: estendere l'osservazione prima di interpretare.",
         "Queda cola al final de la captura: amplíe la observación antes de interpretar."},
        {"Pre/post means before/after the compensated origin, not before physical input.\nOscillation must be "
         "inspected; energy alone is not proof of ringing.",
         "Vor/nach bedeutet vor/nach dem kompensierten Nullpunkt, nicht vor dem physischen Eingang.\nDie Schwingung "
         "muss geprüft werden; Energie allein beweist kein Nachschwingen.",
         "Pré/post signifie avant/après l'origine compensée, pas avant l'entrée physique.\nL'oscillation doit être "
         "examinée ; l'énergie seule ne prouve pas une résonance.",
         "Pre/post significa prima/dopo l'origine compensata, non prima dell'ingresso fisico.\nL'oscillazione va "
         "esaminata; l'energia da sola non prova una risonanza.",
         "Pre/post significa antes/después del origen compensado, no antes de la entrada física.\nLa oscilación debe "
         "examinarse; la energía por sí sola no prueba una resonancia."},
        // Dynamics page
        {"Sequential tones; -42 dBFS probe -> {0} dBFS for 1 s (attack), back to -42 dBFS for 2 s (release). Reported "
         "latency aligned.",
         "Töne nacheinander; Messpegel -42 dBFS -> {0} dBFS für 1 s (Attack), zurück auf -42 dBFS für 2 s (Release). "
         "Gemeldete Latenz ausgeglichen.",
         "Sinus successifs ; niveau de sonde -42 dBFS -> {0} dBFS pendant 1 s (attaque), retour à -42 dBFS pendant 2 s "
         "(relâchement). Latence annoncée compensée.",
         "Toni in sequenza; livello di sonda -42 dBFS -> {0} dBFS per 1 s (attacco), ritorno a -42 dBFS per 2 s "
         "(rilascio). Latenza dichiarata compensata.",
         "Tonos sucesivos; nivel de sonda -42 dBFS -> {0} dBFS durante 1 s (ataque), vuelta a -42 dBFS durante 2 s "
         "(liberación). Latencia declarada compensada."},
        {"Plateau:", "Plateau:", "Plateau :", "Plateau:", "Meseta:"},
        {"{0} Hz {1} dB;", "{0} Hz {1} dB;", "{0} Hz {1} dB ;", "{0} Hz {1} dB;", "{0} Hz {1} dB;"},
        {"Window per tone: {0} ms at the lowest frequency; fast attacks are smeared by this window.",
         "Fenster je Ton: {0} ms bei der tiefsten Frequenz; schnelle Attacks werden von diesem Fenster verschliffen.",
         "Fenêtre par sinus : {0} ms à la fréquence la plus basse ; les attaques rapides sont lissées par cette "
         "fenêtre.",
         "Finestra per tono: {0} ms alla frequenza più bassa; gli attacchi rapidi vengono smussati da questa finestra.",
         "Ventana por tono: {0} ms en la frecuencia más baja; los ataques rápidos quedan suavizados por esta ventana."},
        {"Not settled at all frequencies within the observation window.",
         "Nicht bei allen Frequenzen innerhalb des Beobachtungsfensters eingeschwungen.",
         "Non stabilisé à toutes les fréquences dans la fenêtre d'observation.",
         "Non assestato a tutte le frequenze entro la finestra di osservazione.",
         "No estabilizado en todas las frecuencias dentro de la ventana de observación."},
        // Pre-Test page
        {"Observed at current settings (not a type verdict):",
         "Bei den aktuellen Einstellungen beobachtet (kein Urteil über den Typ):",
         "Observé avec les réglages actuels (pas un verdict sur le type) :",
         "Osservato con le impostazioni attuali (non un giudizio sul tipo):",
         "Observado con los ajustes actuales (no es un veredicto sobre el tipo):"},
        {"Output with silent input above -80 dBFS RMS: noise/generator/tail may confound harmonic estimates",
         "Ausgang bei stillem Eingang über -80 dBFS RMS: Rauschen/Generator/Ausklang können die Schätzung der "
         "Harmonischen verfälschen",
         "Sortie au-dessus de -80 dBFS RMS avec une entrée silencieuse : bruit/générateur/traîne peuvent fausser "
         "l'estimation des harmoniques",
         "Uscita sopra -80 dBFS RMS con ingresso silenzioso: rumore/generatore/coda possono falsare la stima delle "
         "armoniche",
         "Salida por encima de -80 dBFS RMS con la entrada en silencio: ruido/generador/cola pueden falsear la "
         "estimación de armónicos"},
        {"Repeat check unstable: interpretation provisional", "Wiederholprüfung instabil: Auswertung vorläufig",
         "Test de répétition instable : interprétation provisoire",
         "Verifica di ripetizione instabile: interpretazione provvisoria",
         "Comprobación de repetición inestable: interpretación provisional"},
        {"Frequency shaping observed (not proof of EQ type)", "Frequenzformung beobachtet (kein Beweis für einen EQ)",
         "Mise en forme fréquentielle observée (pas une preuve de type EQ)",
         "Modellazione in frequenza osservata (non prova che sia un EQ)",
         "Modelado de frecuencia observado (no prueba que sea un EQ)"},
        {"Level-dependent gain observed", "Pegelabhängige Verstärkung beobachtet", "Gain dépendant du niveau observé",
         "Guadagno dipendente dal livello osservato", "Ganancia dependiente del nivel observada"},
        {"Harmonic components above -60 dBr observed", "Harmonische Anteile über -60 dBr beobachtet",
         "Composantes harmoniques au-dessus de -60 dBr observées", "Componenti armoniche sopra -60 dBr osservate",
         "Componentes armónicas por encima de -60 dBr observadas"},
        {"Dynamic recovery observed; compressor-like behaviour possible",
         "Dynamische Erholung beobachtet; kompressorähnliches Verhalten möglich",
         "Récupération dynamique observée ; comportement de type compresseur possible",
         "Recupero dinamico osservato; possibile comportamento da compressore",
         "Recuperación dinámica observada; posible comportamiento de compresor"},
        {"Step test not settled within observation window", "Sprungtest im Beobachtungsfenster nicht eingeschwungen",
         "Test d'échelon non stabilisé dans la fenêtre d'observation",
         "Test a gradino non assestato entro la finestra di osservazione",
         "Prueba de escalón no estabilizada dentro de la ventana de observación"},
        {"No tested property detected; flat/bypass/inactive/untested behaviour remains possible",
         "Keine geprüfte Eigenschaft erkannt; flaches/überbrücktes/inaktives/ungeprüftes Verhalten bleibt möglich",
         "Aucune propriété testée détectée ; un comportement neutre/bypass/inactif/non testé reste possible",
         "Nessuna proprietà testata rilevata; resta possibile un comportamento piatto/bypass/inattivo/non testato",
         "No se detectó ninguna propiedad probada; sigue siendo posible un comportamiento plano/bypass/inactivo/no "
         "probado"},
        {"Current settings only; all measurement modes remain available",
         "Nur aktuelle Einstellungen; alle Messarten bleiben verfügbar",
         "Réglages actuels uniquement ; tous les modes de mesure restent disponibles",
         "Solo impostazioni attuali; tutte le modalità di misura restano disponibili",
         "Solo los ajustes actuales; todos los modos de medida siguen disponibles"},
        {"Frequency spread {0} dB; gain drop {1} dB; max THD {2} %; repeat deviation {3} dB; silent output {4} dBFS.",
         "Frequenzstreuung {0} dB; Verstärkungsabfall {1} dB; max. THD {2} %; Wiederholabweichung {3} dB; Ausgang bei "
         "Stille {4} dBFS.",
         "Écart en fréquence {0} dB ; baisse de gain {1} dB ; THD max. {2} % ; écart de répétition {3} dB ; sortie au "
         "silence {4} dBFS.",
         "Dispersione in frequenza {0} dB; calo di guadagno {1} dB; THD max {2} %; deviazione di ripetizione {3} dB; "
         "uscita a riposo {4} dBFS.",
         "Dispersión en frecuencia {0} dB; caída de ganancia {1} dB; THD máx. {2} %; desviación de repetición {3} dB; "
         "salida en silencio {4} dBFS."},
        {"A missing property does not contradict a manufacturer category.\nCheck threshold, bypass, wet/dry, "
         "sidechain, auto gain, noise and latency.",
         "Eine fehlende Eigenschaft widerspricht nicht der Kategorie des Herstellers.\nThreshold, Bypass, Wet/Dry, "
         "Sidechain, Auto-Gain, Rauschen und Latenz prüfen.",
         "Une propriété absente ne contredit pas la catégorie du fabricant.\nVérifiez seuil, bypass, wet/dry, "
         "sidechain, gain automatique, bruit et latence.",
         "Una proprietà mancante non contraddice la categoria del produttore.\nControllare soglia, bypass, wet/dry, "
         "sidechain, guadagno automatico, rumore e latenza.",
         "Una propiedad ausente no contradice la categoría del fabricante.\nCompruebe umbral, bypass, wet/dry, "
         "sidechain, ganancia automática, ruido y latencia."},
        // Reverb page
        {"Impulse at {0} dBFS, {1} s capture, octave filters, Schroeder backward integration (ISO 3382 method). RT60 "
         "from T30 (-5 to -35 dB), EDT from 0 to -10 dB.",
         "Impuls mit {0} dBFS, {1} s Aufnahme, Oktavfilter, Schroeder-Rückwärtsintegration (Verfahren nach ISO 3382). "
         "RT60 aus T30 (-5 bis -35 dB), EDT von 0 bis -10 dB.",
         "Impulsion à {0} dBFS, capture de {1} s, filtres d'octave, intégration inverse de Schroeder (méthode ISO "
         "3382). RT60 d'après T30 (-5 à -35 dB), EDT de 0 à -10 dB.",
         "Impulso a {0} dBFS, cattura di {1} s, filtri d'ottava, integrazione all'indietro di Schroeder (metodo ISO "
         "3382). RT60 da T30 (da -5 a -35 dB), EDT da 0 a -10 dB.",
         "Impulso a {0} dBFS, captura de {1} s, filtros de octava, integración inversa de Schroeder (método ISO "
         "3382). RT60 a partir de T30 (de -5 a -35 dB), EDT de 0 a -10 dB."},
        {"1 kHz: RT60 {0} s | EDT {1} s | pre-delay {2} ms", "1 kHz: RT60 {0} s | EDT {1} s | Pre-Delay {2} ms",
         "1 kHz : RT60 {0} s | EDT {1} s | pré-délai {2} ms", "1 kHz: RT60 {0} s | EDT {1} s | pre-delay {2} ms",
         "1 kHz: RT60 {0} s | EDT {1} s | retardo inicial {2} ms"},
        {"RT60 at 1 kHz from T20: the decay range is below 35 dB.",
         "RT60 bei 1 kHz aus T20: der Abklingbereich liegt unter 35 dB.",
         "RT60 à 1 kHz d'après T20 : la plage de décroissance est inférieure à 35 dB.",
         "RT60 a 1 kHz da T20: l'intervallo di decadimento è inferiore a 35 dB.",
         "RT60 a 1 kHz a partir de T20: el rango de caída es inferior a 35 dB."},
        {"No reverb tail: the decay is not longer than the ringing of the analysis filters ({0} ms). This is not a "
         "reverb.",
         "Keine Hallfahne: das Abklingen ist nicht länger als das Nachschwingen der Analysefilter ({0} ms). Das ist "
         "kein Hall.",
         "Pas de queue de réverbération : la décroissance n'est pas plus longue que la résonance des filtres d'analyse "
         "({0} ms). Ce n'est pas une réverbération.",
         "Nessuna coda di riverbero: il decadimento non è più lungo della risonanza dei filtri di analisi ({0} ms). "
         "Non è un riverbero.",
         "Sin cola de reverberación: la caída no es más larga que la resonancia de los filtros de análisis ({0} ms). "
         "No es una reverberación."},
        {"Pre-delay {0} ms.", "Pre-Delay {0} ms.", "Pré-délai {0} ms.", "Pre-delay {0} ms.", "Retardo inicial {0} ms."},
        {"1 kHz: no measurable decay (no reverb, or shorter than a few milliseconds); pre-delay {0} ms",
         "1 kHz: kein messbares Abklingen (kein Hall oder kürzer als wenige Millisekunden); Pre-Delay {0} ms",
         "1 kHz : aucune décroissance mesurable (pas de réverbération, ou plus courte que quelques millisecondes) ; "
         "pré-délai {0} ms",
         "1 kHz: nessun decadimento misurabile (nessun riverbero, o più breve di pochi millisecondi); pre-delay {0} ms",
         "1 kHz: sin caída medible (sin reverberación, o más corta que unos pocos milisegundos); retardo inicial "
         "{0} ms"},
        {"Broadband: RT60 {0} s | EDT {1} s", "Breitband: RT60 {0} s | EDT {1} s", "Large bande : RT60 {0} s | EDT {1} s",
         "Banda larga: RT60 {0} s | EDT {1} s", "Banda ancha: RT60 {0} s | EDT {1} s"},
        {"Floor at capture end {0} dB below the peak; subtracted before integration.",
         "Grundpegel am Ende der Aufnahme {0} dB unter der Spitze; vor der Integration abgezogen.",
         "Plancher en fin de capture {0} dB sous le pic ; soustrait avant l'intégration.",
         "Fondo alla fine della cattura {0} dB sotto il picco; sottratto prima dell'integrazione.",
         "Suelo al final de la captura {0} dB por debajo del pico; restado antes de la integración."},
        {"Decay continues at the end of the {0} s capture: tail or noise above -60 dB; reverb times may be wrong.",
         "Das Abklingen dauert am Ende der Aufnahme von {0} s noch an: Ausklang oder Rauschen über -60 dB; die "
         "Nachhallzeiten können falsch sein.",
         "La décroissance se poursuit à la fin de la capture de {0} s : traîne ou bruit au-dessus de -60 dB ; les "
         "temps de réverbération peuvent être faux.",
         "Il decadimento continua alla fine della cattura di {0} s: coda o rumore sopra -60 dB; i tempi di riverbero "
         "potrebbero essere errati.",
         "La caída continúa al final de la captura de {0} s: cola o ruido por encima de -60 dB; los tiempos de "
         "reverberación pueden ser erróneos."},
        {"Pre-delay = first sample within 20 dB of the peak. With dry signal mixed in, that is the dry path: set the "
         "mix to 100 % wet for the reverb's own pre-delay.",
         "Pre-Delay = erstes Sample höchstens 20 dB unter der Spitze. Mit beigemischtem Direktsignal ist das der "
         "Direktweg: für das eigene Pre-Delay des Halls den Mix auf 100 % Wet stellen.",
         "Pré-délai = premier échantillon à moins de 20 dB du pic. Avec du signal sec mélangé, c'est le trajet sec : "
         "réglez le mix sur 100 % wet pour le pré-délai propre à la réverbération.",
         "Pre-delay = primo campione entro 20 dB dal picco. Con segnale dry miscelato, quello è il percorso dry: "
         "impostare il mix al 100 % wet per il pre-delay proprio del riverbero.",
         "Retardo inicial = primera muestra a menos de 20 dB del pico. Con señal seca mezclada, ese es el camino seco: "
         "ajuste la mezcla al 100 % wet para el retardo inicial propio de la reverberación."},
        // Comparison
        {"Largest difference {0} - {1}:", "Größte Differenz {0} - {1}:", "Plus grande différence {0} - {1} :",
         "Differenza massima {0} - {1}:", "Mayor diferencia {0} - {1}:"},
        {"{0}: max. {1}{2} at {3}{4}", "{0}: max. {1}{2} bei {3}{4}", "{0} : max. {1}{2} à {3}{4}",
         "{0}: max. {1}{2} a {3}{4}", "{0}: máx. {1}{2} en {3}{4}"},
        {"{0}: max. {1}{2} at {3}{4} ({5})", "{0}: max. {1}{2} bei {3}{4} ({5})", "{0} : max. {1}{2} à {3}{4} ({5})",
         "{0}: max. {1}{2} a {3}{4} ({5})", "{0}: máx. {1}{2} en {3}{4} ({5})"},
        {"{0} and {1} measured with the same stimulus, one after the other.",
         "{0} und {1} nacheinander mit demselben Signal gemessen.",
         "{0} et {1} mesurés avec le même stimulus, l'un après l'autre.",
         "{0} e {1} misurati con lo stesso stimolo, uno dopo l'altro.",
         "{0} y {1} medidos con el mismo estímulo, uno tras otro."},
        {"Difference = {0} - {1}, {1} interpolated on the x values of {0}.",
         "Differenz = {0} - {1}, {1} auf die x-Werte von {0} interpoliert.",
         "Différence = {0} - {1}, {1} interpolé sur les valeurs x de {0}.",
         "Differenza = {0} - {1}, {1} interpolato sui valori x di {0}.",
         "Diferencia = {0} - {1}, {1} interpolado en los valores x de {0}."},
        {"{0}: {1} shifted by {2} dB to match {3} ({4} Hz - {5} kHz).",
         "{0}: {1} um {2} dB verschoben, passend zu {3} ({4} Hz - {5} kHz).",
         "{0} : {1} décalé de {2} dB pour correspondre à {3} ({4} Hz - {5} kHz).",
         "{0}: {1} spostato di {2} dB per allinearsi a {3} ({4} Hz - {5} kHz).",
         "{0}: {1} desplazado {2} dB para igualarse a {3} ({4} Hz - {5} kHz)."},
        {"PROVISIONAL.", "VORLÄUFIG.", "PROVISOIRE.", "PROVVISORIO.", "PROVISIONAL."},
        {"Plugin parameters were changed during the measurement: repeat it with settings left alone.",
         "Plugin-Parameter wurden während der Messung geändert: Messung mit unveränderten Einstellungen wiederholen.",
         "Les paramètres du plugin ont été modifiés pendant la mesure : répétez-la sans toucher aux réglages.",
         "I parametri del plugin sono stati modificati durante la misura: ripeterla senza toccare le impostazioni.",
         "Los parámetros del plugin se cambiaron durante la medida: repítala sin tocar los ajustes."},
        // Aliasing, reverb and comparison notes added later (rows are appended to keep the numbering)
        {"The response to the tone had not settled after a {0} s lead-in (the device's output still builds up or "
         "changes over time): "
         "its spread at {1} Hz is not reported as aliasing.",
         "Die Antwort auf den Ton war nach {0} s Vorlauf nicht eingeschwungen (die Antwort baut sich noch auf oder "
         "ändert sich mit der Zeit): ihre Streuung bei {1} Hz wird nicht als Aliasing gemeldet.",
         "La réponse au sinus n'était pas stabilisée après {0} s d'amorce (la réponse s'établit lentement ou varie "
         "dans le temps) : sa dispersion à {1} Hz n'est pas comptée comme aliasing.",
         "La risposta al tono non era assestata dopo {0} s di avvio (la risposta cresce ancora o varia nel tempo): "
         "la sua dispersione a {1} Hz non è riportata come aliasing.",
         "La respuesta al tono no se había estabilizado tras {0} s de arranque (la respuesta aún se está "
         "estableciendo o varía con el tiempo): su dispersión a {1} Hz no se contabiliza como aliasing."},
        {"The tail outlasts the {0} s capture: decay times are underestimated.",
         "Der Ausklang dauert länger als die Aufnahme von {0} s: die Abklingzeiten werden unterschätzt.",
         "La traîne dure plus longtemps que la capture de {0} s : les temps de décroissance sont sous-estimés.",
         "La coda dura più della cattura di {0} s: i tempi di decadimento sono sottostimati.",
         "La cola dura más que la captura de {0} s: los tiempos de caída se subestiman."},
        {"{0}: max. {1}{2} at {3}{4} ({5} {6})", "{0}: max. {1}{2} bei {3}{4} ({5} {6})",
         "{0} : max. {1}{2} à {3}{4} ({5} {6})", "{0}: max. {1}{2} a {3}{4} ({5} {6})",
         "{0}: máx. {1}{2} en {3}{4} ({5} {6})"},
        {"The response to the tone had not settled after a {0} s lead-in (the device's output still builds up or "
         "changes over time): "
         "THD+N counts the change as noise.",
         "Die Antwort auf den Ton war nach {0} s Vorlauf nicht eingeschwungen (die Antwort baut sich noch auf oder "
         "ändert sich mit der Zeit): THD+N zählt die Änderung als Rauschen.",
         "La réponse au sinus n'était pas stabilisée après {0} s d'amorce (la réponse s'établit lentement ou varie "
         "dans le temps) : le THD+N compte cette variation comme du bruit.",
         "La risposta al tono non era assestata dopo {0} s di avvio (la risposta cresce ancora o varia nel tempo): "
         "il THD+N conta la variazione come rumore.",
         "La respuesta al tono no se había estabilizado tras {0} s de arranque (la respuesta aún se está "
         "estableciendo o varía con el tiempo): el THD+N cuenta el cambio como ruido."},
        {"No mirrored components above {1} dB at {0} Hz; weaker ones would hide in the noise beside them in the "
         "output (up to {2} dB).",
         "Keine gespiegelten Anteile über {1} dB bei {0} Hz; schwächere gingen im Rauschen unter, das der Ausgang "
         "daneben enthält (bis {2} dB).",
         "Aucune composante repliée au-dessus de {1} dB à {0} Hz ; de plus faibles se perdraient dans le bruit que la "
         "sortie contient à côté d'elles (jusqu'à {2} dB).",
         "Nessuna componente speculare sopra {1} dB a {0} Hz; quelle più deboli si perderebbero nel rumore che "
         "l'uscita contiene accanto a esse (fino a {2} dB).",
         "Ninguna componente reflejada por encima de {1} dB a {0} Hz; las más débiles se perderían en el ruido que la "
         "salida contiene junto a ellas (hasta {2} dB)."},
        {"The device was still sounding after {0} s of silence before a capture (less than 120 dB below the input "
         "level): earlier test signals may reach into this page.",
         "Das Gerät klang nach {0} s Stille vor einer Aufnahme noch nach (weniger als 120 dB unter dem "
         "Eingangspegel): frühere Testsignale können in die Messungen dieser Seite einfließen.",
         "L'appareil résonnait encore après {0} s de silence avant une capture (moins de 120 dB sous le niveau "
         "d'entrée) : des signaux de test antérieurs peuvent se mêler aux mesures de cette page.",
         "Il dispositivo risuonava ancora dopo {0} s di silenzio prima di una cattura (meno di 120 dB sotto il "
         "livello di ingresso): segnali di test precedenti possono influire sulle misure di questa pagina.",
         "El dispositivo seguía sonando tras {0} s de silencio antes de una captura (a menos de 120 dB bajo el nivel "
         "de entrada): señales de prueba anteriores pueden mezclarse con las medidas de esta página."},
        // Dynamics, stereo and reverb notes added later (appended to keep the numbering)
        {"No level-dependent gain change over time at {0}: the gain follows the level at once (see the static "
         "curve), "
         "so attack and release are not timed.",
         "Keine pegelabhängige Verstärkungsänderung über die Zeit bei {0}: die Verstärkung folgt dem Pegel sofort "
         "(siehe statische Kennlinie), daher werden Attack und Release nicht gemessen.",
         "Aucune variation temporelle du gain dépendante du niveau à {0} : le gain suit le niveau immédiatement "
         "(voir la courbe statique), l'attaque et le relâchement ne sont donc pas mesurés.",
         "Nessuna variazione di guadagno nel tempo dipendente dal livello a {0}: il guadagno segue subito il "
         "livello (vedi la curva statica), quindi attacco e rilascio non sono misurati.",
         "Ningún cambio de ganancia en el tiempo dependiente del nivel a {0}: la ganancia sigue al nivel de "
         "inmediato (véase la curva estática), por lo que el ataque y la liberación no se miden."},
        {"The left output gives no measurable response (it is silent or mutes the test signal): the page shows the "
         "right output only.",
         "Der linke Ausgang liefert keine messbare Antwort (er ist stumm oder unterdrückt das Testsignal): die Seite "
         "zeigt nur den rechten Ausgang.",
         "La sortie gauche ne donne aucune réponse mesurable (elle est muette ou supprime le signal de test) : la "
         "page ne montre que la sortie droite.",
         "L'uscita sinistra non dà alcuna risposta misurabile (è muta o sopprime il segnale di test): la pagina "
         "mostra solo l'uscita destra.",
         "La salida izquierda no da ninguna respuesta medible (está en silencio o suprime la señal de prueba): la "
         "página muestra solo la salida derecha."},
        {"The right output gives no measurable response (it is silent or mutes the test signal): the page shows the "
         "left output only.",
         "Der rechte Ausgang liefert keine messbare Antwort (er ist stumm oder unterdrückt das Testsignal): die Seite "
         "zeigt nur den linken Ausgang.",
         "La sortie droite ne donne aucune réponse mesurable (elle est muette ou supprime le signal de test) : la "
         "page ne montre que la sortie gauche.",
         "L'uscita destra non dà alcuna risposta misurabile (è muta o sopprime il segnale di test): la pagina "
         "mostra solo l'uscita sinistra.",
         "La salida derecha no da ninguna respuesta medible (está en silencio o suprime la señal de prueba): la "
         "página muestra solo la salida izquierda."},
        {"Output channel 2 writes only zeros: the page analyses output channel 1, the only one that answers the test "
         "signal.",
         "Ausgangskanal 2 liefert nur Nullen: die Seite analysiert Ausgangskanal 1, den einzigen, der auf das "
         "Testsignal antwortet.",
         "Le canal de sortie 2 ne délivre que des zéros : la page analyse le canal de sortie 1, le seul qui répond au "
         "signal de test.",
         "Il canale di uscita 2 restituisce solo zeri: la pagina analizza il canale di uscita 1, l'unico che risponde "
         "al segnale di test.",
         "El canal de salida 2 solo entrega ceros: la página analiza el canal de salida 1, el único que responde a la "
         "señal de prueba."},
        {"The tail outlasts the {0} s capture: its decay was extrapolated past the end of the capture, and the decay "
         "times are reliable.",
         "Der Ausklang dauert länger als die Aufnahme von {0} s: sein Abklingen wurde über das Ende der Aufnahme "
         "hinaus extrapoliert, die Abklingzeiten sind verlässlich.",
         "La traîne dure plus longtemps que la capture de {0} s : sa décroissance a été extrapolée au-delà de la fin "
         "de la capture, et les temps de décroissance sont fiables.",
         "La coda dura più della cattura di {0} s: il suo decadimento è stato estrapolato oltre la fine della "
         "cattura, e i tempi di decadimento sono affidabili.",
         "La cola dura más que la captura de {0} s: su caída se extrapoló más allá del final de la captura, y los "
         "tiempos de caída son fiables."},
        {"The tail outlasts the {0} s capture: decay times at {1} are underestimated; in the other bands the decay was "
         "extrapolated past the end of the capture and the times are reliable.",
         "Der Ausklang dauert länger als die Aufnahme von {0} s: die Abklingzeiten bei {1} werden unterschätzt; "
         "in den übrigen Bändern wurde das Abklingen über das Ende der Aufnahme hinaus extrapoliert, die Zeiten sind "
         "verlässlich.",
         "La traîne dure plus longtemps que la capture de {0} s : les temps de décroissance à {1} sont sous-estimés ; "
         "dans les autres bandes, la décroissance a été extrapolée au-delà de la fin de la capture et les temps sont "
         "fiables.",
         "La coda dura più della cattura di {0} s: i tempi di decadimento a {1} sono sottostimati; nelle altre "
         "bande il decadimento è stato estrapolato oltre la fine della cattura e i tempi sono affidabili.",
         "La cola dura más que la captura de {0} s: los tiempos de caída en {1} se subestiman; en las demás "
         "bandas la caída se extrapoló más allá del final de la captura y los tiempos son fiables."},
        {"Quiet levels come back silent while louder ones pass: a gate or expander closes there",
         "Leise Pegel kommen stumm zurück, lautere passieren: dort schließt ein Gate oder Expander",
         "Les niveaux faibles reviennent muets alors que les plus forts passent : un gate ou un expandeur s'y ferme",
         "I livelli bassi tornano muti mentre quelli più alti passano: lì si chiude un gate o un expander",
         "Los niveles bajos vuelven en silencio mientras los más altos pasan: ahí se cierra un gate o un expansor"},
        {"Some tones had not settled within the observation window (the output keeps changing): the figures may "
         "differ from one measurement to the next",
         "Einige Töne waren im Beobachtungsfenster nicht eingeschwungen (der Ausgang ändert sich weiter): die Werte "
         "können von Messung zu Messung abweichen",
         "Certains sinus ne s'étaient pas stabilisés dans la fenêtre d'observation (la sortie continue de varier) : "
         "les valeurs peuvent différer d'une mesure à l'autre",
         "Alcuni toni non si erano assestati entro la finestra di osservazione (l'uscita continua a cambiare): i "
         "valori possono variare da una misura all'altra",
         "Algunos tonos no se habían estabilizado dentro de la ventana de observación (la salida sigue cambiando): "
         "los valores pueden variar de una medida a otra"},
        {"Step test skipped: its -42 dBFS quiet probe comes back silent",
         "Sprungtest ausgelassen: sein leiser Messpegel von -42 dBFS kommt stumm zurück",
         "Test d'échelon omis : sa sonde faible à -42 dBFS revient muette",
         "Test a gradino omesso: la sua sonda bassa a -42 dBFS torna muta",
         "Prueba de escalón omitida: su sonda baja de -42 dBFS vuelve en silencio"},
        {"The -42 dBFS quiet probe comes back silent: a gate or expander closes there. Set its threshold below "
         "-42 dBFS (or give it a range that lets the probe through) to time attack and release.",
         "Der leise Messpegel von -42 dBFS kommt stumm zurück: dort schließt ein Gate oder Expander. Seinen "
         "Threshold unter -42 dBFS legen (oder ihm einen Range geben, der den Messpegel durchlässt), um Attack "
         "und Release zu messen.",
         "La sonde faible à -42 dBFS revient muette : un gate ou un expandeur s'y ferme. Placez son seuil sous "
         "-42 dBFS (ou donnez-lui une plage qui laisse passer la sonde) pour mesurer l'attaque et le relâchement.",
         "La sonda bassa a -42 dBFS torna muta: lì si chiude un gate o un expander. Portarne la soglia sotto "
         "-42 dBFS (o dargli un'escursione che lasci passare la sonda) per misurare attacco e rilascio.",
         "La sonda baja de -42 dBFS vuelve en silencio: ahí se cierra un gate o un expansor. Ponga su umbral "
         "por debajo de -42 dBFS (o dele un rango que deje pasar la sonda) para medir ataque y liberación."},
        {"The response still sounded {0} dB below its peak when its capture ended after {1} s: what followed is "
         "missing from the curves.",
         "Die Antwort klang noch {0} dB unter ihrer Spitze, als ihre Aufnahme nach {1} s endete: was danach kam, "
         "fehlt in den Kurven.",
         "La réponse sonnait encore à {0} dB sous son pic quand sa capture s'est arrêtée après {1} s : la suite "
         "manque dans les courbes.",
         "La risposta suonava ancora {0} dB sotto il suo picco quando la cattura è terminata dopo {1} s: il "
         "seguito manca dalle curve.",
         "La respuesta aún sonaba {0} dB por debajo de su pico cuando su captura terminó tras {1} s: lo que siguió "
         "falta en las curvas."},
        {"Pre-ringing: {0} ms before zero (down to -60 dB), strongest {1} dB re peak. Post-ringing: beyond the capture "
         "(still above -60 dB {2} ms after the peak).",
         "Vorschwingen: {0} ms vor dem Nullpunkt (bis -60 dB), am stärksten {1} dB relativ zur Spitze. Nachschwingen: "
         "über die Aufnahme hinaus (noch über -60 dB {2} ms nach der Spitze).",
         "Pré-oscillation : {0} ms avant le zéro (jusqu'à -60 dB), la plus forte à {1} dB du pic. Post-oscillation : "
         "au-delà de la capture (encore au-dessus de -60 dB {2} ms après le pic).",
         "Pre-oscillazione: {0} ms prima dello zero (fino a -60 dB), massima {1} dB rispetto al picco. "
         "Post-oscillazione: oltre la cattura (ancora sopra -60 dB {2} ms dopo il picco).",
         "Preoscilación: {0} ms antes del cero (hasta -60 dB), la más fuerte {1} dB respecto al pico. Postoscilación: "
         "más allá de la captura (aún por encima de -60 dB {2} ms después del pico)."},
        {"No pre-ringing above -60 dB. Post-ringing: beyond the capture (still above -60 dB {0} ms after the peak).",
         "Kein Vorschwingen über -60 dB. Nachschwingen: über die Aufnahme hinaus (noch über -60 dB {0} ms nach der "
         "Spitze).",
         "Aucune pré-oscillation au-dessus de -60 dB. Post-oscillation : au-delà de la capture (encore au-dessus de "
         "-60 dB {0} ms après le pic).",
         "Nessuna pre-oscillazione sopra -60 dB. Post-oscillazione: oltre la cattura (ancora sopra -60 dB {0} ms dopo "
         "il picco).",
         "Sin preoscilación por encima de -60 dB. Postoscilación: más allá de la captura (aún por encima de -60 dB {0} "
         "ms después del pico)."},
        {"Waterfall: {0} slices over {1} ms (limited; the response takes {2} ms from zero to fall 60 dB below its "
         "peak); each slice is the spectrum from its start time on, in dB re the first slice.",
         "Wasserfall: {0} Schnitte über {1} ms (begrenzt; die Antwort braucht ab dem Nullpunkt {2} ms, um 60 dB unter "
         "ihre Spitze zu fallen); jeder Schnitt ist das Spektrum ab seiner Startzeit, in dB relativ zum ersten "
         "Schnitt.",
         "Cascade : {0} tranches sur {1} ms (limité ; la réponse met {2} ms depuis le zéro pour chuter de 60 dB sous "
         "son pic) ; chaque tranche est le spectre à partir de son instant de début, en dB par rapport à la première "
         "tranche.",
         "Cascata: {0} sezioni su {1} ms (limitato; la risposta impiega {2} ms dallo zero per scendere di 60 dB sotto "
         "il picco); ogni sezione è lo spettro dal suo istante iniziale in poi, in dB rispetto alla prima sezione.",
         "Cascada: {0} cortes en {1} ms (limitado; la respuesta tarda {2} ms desde el cero en caer 60 dB por debajo "
         "de su pico); cada corte es el espectro desde su instante inicial, en dB respecto al primer corte."},
        {"Waterfall: {0} slices over {1} ms (raised to the shortest span; the response takes {2} ms from zero to fall "
         "60 dB below its peak); each slice is the spectrum from its start time on, in dB re the first slice.",
         "Wasserfall: {0} Schnitte über {1} ms (auf die kürzeste Spanne angehoben; die Antwort braucht ab dem "
         "Nullpunkt {2} ms, um 60 dB unter ihre Spitze zu fallen); jeder Schnitt ist das Spektrum ab seiner Startzeit, "
         "in dB relativ zum ersten Schnitt.",
         "Cascade : {0} tranches sur {1} ms (relevé à la durée la plus courte ; la réponse met {2} ms depuis le zéro "
         "pour chuter de 60 dB sous son pic) ; chaque tranche est le spectre à partir de son instant de début, en dB "
         "par rapport à la première tranche.",
         "Cascata: {0} sezioni su {1} ms (portato alla durata più breve; la risposta impiega {2} ms dallo zero per "
         "scendere di 60 dB sotto il picco); ogni sezione è lo spettro dal suo istante iniziale in poi, in dB rispetto "
         "alla prima sezione.",
         "Cascada: {0} cortes en {1} ms (elevado a la duración más corta; la respuesta tarda {2} ms desde el cero en "
         "caer 60 dB por debajo de su pico); cada corte es el espectro desde su instante inicial, en dB respecto al "
         "primer corte."},
        {"Waterfall: {0} slices over {1} ms (limited; the response does not fall 60 dB within the capture); each slice "
         "is the spectrum from its start time on, in dB re the first slice.",
         "Wasserfall: {0} Schnitte über {1} ms (begrenzt; die Antwort fällt innerhalb der Aufnahme nicht um 60 dB); "
         "jeder Schnitt ist das Spektrum ab seiner Startzeit, in dB relativ zum ersten Schnitt.",
         "Cascade : {0} tranches sur {1} ms (limité ; la réponse ne chute pas de 60 dB pendant la capture) ; chaque "
         "tranche est le spectre à partir de son instant de début, en dB par rapport à la première tranche.",
         "Cascata: {0} sezioni su {1} ms (limitato; la risposta non scende di 60 dB entro la cattura); ogni sezione è "
         "lo spettro dal suo istante iniziale in poi, in dB rispetto alla prima sezione.",
         "Cascada: {0} cortes en {1} ms (limitado; la respuesta no cae 60 dB dentro de la captura); cada corte es el "
         "espectro desde su instante inicial, en dB respecto al primer corte."},
        {"No level-dependent gain change at {0}: the gain at {1} dBFS is that at -42 dBFS (within 0.3 dB), so attack "
         "and release are not timed.",
         "Keine pegelabhängige Verstärkungsänderung bei {0}: die Verstärkung bei {1} dBFS entspricht der bei -42 dBFS "
         "(auf 0,3 dB genau), daher werden Attack und Release nicht gemessen.",
         "Aucune variation de gain dépendante du niveau à {0} : le gain à {1} dBFS est celui à -42 dBFS (à 0,3 dB "
         "près), l'attaque et le relâchement ne sont donc pas mesurés.",
         "Nessuna variazione di guadagno dipendente dal livello a {0}: il guadagno a {1} dBFS è quello a -42 dBFS "
         "(entro 0,3 dB), quindi attacco e rilascio non sono misurati.",
         "Ningún cambio de ganancia dependiente del nivel a {0}: la ganancia a {1} dBFS es la de -42 dBFS (con una "
         "tolerancia de 0,3 dB), por lo que el ataque y la liberación no se miden."},
        {"The output at {0} is a delayed or filtered copy of the input (a linear response): the curves show its "
         "delay or build-up, not a gain change.",
         "Der Ausgang bei {0} ist eine verzögerte oder gefilterte Kopie des Eingangs (eine lineare Antwort): die "
         "Kurven zeigen seine Verzögerung oder sein Einschwingen, keine Verstärkungsänderung.",
         "La sortie à {0} est une copie retardée ou filtrée de l'entrée (une réponse linéaire) : les courbes "
         "montrent son retard ou sa mise en régime, pas une variation de gain.",
         "L'uscita a {0} è una copia ritardata o filtrata dell'ingresso (una risposta lineare): le curve mostrano "
         "il suo ritardo o la sua crescita, non una variazione di guadagno.",
         "La salida a {0} es una copia retardada o filtrada de la entrada (una respuesta lineal): las curvas "
         "muestran su retardo o su crecimiento, no un cambio de ganancia."},
        {"{0} < {1} / {2} ms;", "{0} < {1} / {2} ms;", "{0} < {1} / {2} ms ;", "{0} < {1} / {2} ms;",
         "{0} < {1} / {2} ms;"},
        {"{0} {1} / < {2} ms;", "{0} {1} / < {2} ms;", "{0} {1} / < {2} ms ;", "{0} {1} / < {2} ms;",
         "{0} {1} / < {2} ms;"},
        {"{0} < {1} / < {2} ms;", "{0} < {1} / < {2} ms;", "{0} < {1} / < {2} ms ;", "{0} < {1} / < {2} ms;",
         "{0} < {1} / < {2} ms;"},
        {"At {0} the gain had gone 90 % of its way by the first sample after the step in which the tone can be read "
         "(near its zero crossings it cannot): a time printed with \"<\" is an upper bound.",
         "Bei {0} hatte die Verstärkung 90 % ihres Weges schon beim ersten Sample nach dem Pegelsprung zurückgelegt, "
         "in dem sich der Ton lesen lässt (nahe seinen Nulldurchgängen geht das nicht): eine mit \"<\" angegebene "
         "Zeit ist eine Obergrenze.",
         "À {0}, le gain avait parcouru 90 % de son chemin dès le premier échantillon après le saut où le sinus "
         "peut être lu (près de ses passages par zéro, il ne peut pas l'être) : un temps affiché avec \"<\" est une "
         "borne supérieure.",
         "A {0} il guadagno aveva già percorso il 90 % della sua strada al primo campione dopo il gradino in cui il "
         "tono si può leggere (vicino ai suoi passaggi per lo zero non si può): un tempo indicato con \"<\" è un "
         "limite superiore.",
         "A {0} la ganancia ya había recorrido el 90 % de su camino en la primera muestra tras el escalón en la que "
         "el tono se puede leer (cerca de sus cruces por cero no se puede): un tiempo indicado con \"<\" es una cota "
         "superior."},
        {"The output's strongest component lies at {0} Hz, {1} dB above the tone at {2} Hz: the output is not mainly "
         "the tone (a pitch shifter, a modulator, or a filter that removes it), so THD and THD+N describe no "
         "distortion.",
         "Der stärkste Anteil des Ausgangs liegt bei {0} Hz, {1} dB über dem Ton bei {2} Hz: der Ausgang besteht "
         "nicht überwiegend aus dem Ton (ein Pitch-Shifter, ein Modulator oder ein Filter, das ihn entfernt), "
         "daher beschreiben THD und THD+N keine Verzerrung.",
         "La composante la plus forte de la sortie se trouve à {0} Hz, {1} dB au-dessus du sinus à {2} Hz : la "
         "sortie n'est pas principalement le sinus (un transpositeur, un modulateur ou un filtre qui le supprime), "
         "THD et THD+N ne décrivent donc aucune distorsion.",
         "La componente più forte dell'uscita si trova a {0} Hz, {1} dB sopra il tono a {2} Hz: l'uscita non è "
         "principalmente il tono (un pitch shifter, un modulatore o un filtro che lo elimina), quindi THD e THD+N "
         "non descrivono alcuna distorsione.",
         "La componente más fuerte de la salida está en {0} Hz, {1} dB por encima del tono en {2} Hz: la salida no "
         "es principalmente el tono (un pitch shifter, un modulador o un filtro que lo elimina), por lo que THD "
         "y THD+N no describen ninguna distorsión."},
        {"At {0} the tone carries less than half of the output's power at the step level: the device changes the "
         "frequency or adds much of its own (a pitch shifter, a modulator, noise), and the curves follow only what "
         "is left at the tone, so attack and release are not timed.",
         "Bei {0} trägt der Ton weniger als die Hälfte der Ausgangsleistung beim Sprungpegel: das Gerät ändert die "
         "Frequenz oder fügt viel Eigenes hinzu (ein Pitch-Shifter, ein Modulator, Rauschen), und die Kurven folgen "
         "nur dem, was beim Ton übrig bleibt, daher werden Attack und Release nicht gemessen.",
         "À {0}, le sinus porte moins de la moitié de la puissance de sortie au niveau du saut : l'appareil change "
         "la fréquence ou ajoute beaucoup de lui-même (un transpositeur, un modulateur, du bruit), et les courbes "
         "ne suivent que ce qui reste au sinus, l'attaque et le relâchement ne sont donc pas mesurés.",
         "A {0} il tono porta meno della metà della potenza di uscita al livello del gradino: il dispositivo cambia "
         "la frequenza o aggiunge molto di suo (un pitch shifter, un modulatore, rumore), e le curve seguono solo "
         "ciò che resta al tono, quindi attacco e rilascio non sono misurati.",
         "A {0} el tono lleva menos de la mitad de la potencia de salida al nivel del escalón: el dispositivo cambia "
         "la frecuencia o añade mucho contenido propio (un pitch shifter, un modulador, ruido), y las curvas solo "
         "siguen lo que queda en el tono, por lo que el ataque y la liberación no se miden."},
        {"The tail outlasts the {0} s capture: at {1} the decay extrapolated past the end of the capture does not agree "
         "closely enough with the capture itself, so those decay times are provisional.",
         "Der Ausklang dauert länger als die Aufnahme von {0} s: bei {1} stimmt das über das Ende der Aufnahme "
         "hinaus extrapolierte Abklingen nicht genau genug mit der Aufnahme selbst überein, diese Abklingzeiten sind "
         "daher vorläufig.",
         "La traîne dure plus longtemps que la capture de {0} s : à {1}, la décroissance extrapolée au-delà de la fin "
         "de la capture ne concorde pas assez avec la capture elle-même, ces temps de décroissance sont donc "
         "provisoires.",
         "La coda dura più della cattura di {0} s: a {1} il decadimento estrapolato oltre la fine della cattura non "
         "concorda abbastanza con la cattura stessa, quindi quei tempi di decadimento sono provvisori.",
         "La cola dura más que la captura de {0} s: en {1} la caída extrapolada más allá del final de la captura no "
         "concuerda lo bastante con la propia captura, por lo que esos tiempos de caída son provisionales."},
        {"The tail outlasts the {0} s capture: the broadband decay extrapolated past the end of the capture does not "
         "agree closely enough with the capture itself, so its decay time is provisional.",
         "Der Ausklang dauert länger als die Aufnahme von {0} s: das über das Ende der Aufnahme hinaus extrapolierte "
         "Breitband-Abklingen stimmt nicht genau genug mit der Aufnahme selbst überein, seine Abklingzeit ist daher "
         "vorläufig.",
         "La traîne dure plus longtemps que la capture de {0} s : la décroissance large bande extrapolée au-delà de "
         "la fin de la capture ne concorde pas assez avec la capture elle-même, son temps de décroissance est donc "
         "provisoire.",
         "La coda dura più della cattura di {0} s: il decadimento a banda larga estrapolato oltre la fine della "
         "cattura non concorda abbastanza con la cattura stessa, quindi il suo tempo di decadimento è provvisorio.",
         "La cola dura más que la captura de {0} s: la caída de banda ancha extrapolada más allá del final de la "
         "captura no concuerda lo bastante con la propia captura, por lo que su tiempo de caída es provisional."},
        {"The device still sounds {0} s after its input stops: below the sweep line lies its tail of the "
         "frequencies already swept, which is not aliasing; red marks only folded lines that stand out of it.",
         "Das Gerät klingt nach dem Ende seines Eingangssignals noch {0} s nach: unter der Sweep-Linie liegt sein "
         "Ausklang der schon durchlaufenen Frequenzen, der kein Aliasing ist; rot sind nur gespiegelte Linien, die "
         "daraus hervortreten.",
         "L'appareil sonne encore {0} s après l'arrêt de son entrée : sous la ligne du balayage se trouve sa traîne "
         "des fréquences déjà balayées, qui n'est pas de l'aliasing ; le rouge ne marque que les lignes repliées "
         "qui en ressortent.",
         "Il dispositivo suona ancora {0} s dopo la fine del suo ingresso: sotto la linea dello sweep si trova la sua "
         "coda delle frequenze già percorse, che non è aliasing; il rosso segna solo le linee ripiegate che ne "
         "emergono.",
         "El dispositivo sigue sonando {0} s después de que cese su entrada: bajo la línea del barrido está su cola "
         "de las frecuencias ya barridas, que no es aliasing; el rojo marca solo las líneas reflejadas que "
         "sobresalen de ella."},
        {"1 kHz: decay slower than the {0} s capture: it falls at most {1} dB in {2} s, so RT60 is at least {3} s | "
         "EDT {4} s | pre-delay {5} ms",
         "1 kHz: Abklingen langsamer als die Aufnahme von {0} s: es fällt in {2} s um höchstens {1} dB, RT60 ist also "
         "mindestens {3} s | EDT {4} s | Pre-Delay {5} ms",
         "1 kHz : décroissance plus lente que la capture de {0} s : elle baisse d'au plus {1} dB en {2} s, le RT60 est "
         "donc d'au moins {3} s | EDT {4} s | pré-délai {5} ms",
         "1 kHz: decadimento più lento della cattura di {0} s: cala al massimo di {1} dB in {2} s, quindi l'RT60 è di "
         "almeno {3} s | EDT {4} s | pre-delay {5} ms",
         "1 kHz: caída más lenta que la captura de {0} s: baja como mucho {1} dB en {2} s, así que el RT60 es de al "
         "menos {3} s | EDT {4} s | retardo inicial {5} ms"},
        {"1 kHz: decay slower than the {0} s capture: it shows no measurable fall, so RT60 is at least {1} s | pre-delay "
         "{2} ms",
         "1 kHz: Abklingen langsamer als die Aufnahme von {0} s: kein messbarer Abfall, RT60 ist also mindestens {1} s "
         "| Pre-Delay {2} ms",
         "1 kHz : décroissance plus lente que la capture de {0} s : aucune baisse mesurable, le RT60 est donc d'au "
         "moins {1} s | pré-délai {2} ms",
         "1 kHz: decadimento più lento della cattura di {0} s: nessun calo misurabile, quindi l'RT60 è di almeno {1} s "
         "| pre-delay {2} ms",
         "1 kHz: caída más lenta que la captura de {0} s: ninguna bajada medible, así que el RT60 es de al menos {1} s "
         "| retardo inicial {2} ms"},
        {"Broadband: decay slower than the {0} s capture: it falls at most {1} dB in {2} s, so RT60 is at least {3} s | "
         "EDT {4} s",
         "Breitband: Abklingen langsamer als die Aufnahme von {0} s: es fällt in {2} s um höchstens {1} dB, RT60 ist "
         "also mindestens {3} s | EDT {4} s",
         "Large bande : décroissance plus lente que la capture de {0} s : elle baisse d'au plus {1} dB en {2} s, le "
         "RT60 est donc d'au moins {3} s | EDT {4} s",
         "Banda larga: decadimento più lento della cattura di {0} s: cala al massimo di {1} dB in {2} s, quindi l'RT60 "
         "è di almeno {3} s | EDT {4} s",
         "Banda ancha: caída más lenta que la captura de {0} s: baja como mucho {1} dB en {2} s, así que el RT60 es de "
         "al menos {3} s | EDT {4} s"},
        {"Broadband: decay slower than the {0} s capture: it shows no measurable fall, so RT60 is at least {1} s",
         "Breitband: Abklingen langsamer als die Aufnahme von {0} s: kein messbarer Abfall, RT60 ist also mindestens "
         "{1} s",
         "Large bande : décroissance plus lente que la capture de {0} s : aucune baisse mesurable, le RT60 est donc "
         "d'au moins {1} s",
         "Banda larga: decadimento più lento della cattura di {0} s: nessun calo misurabile, quindi l'RT60 è di almeno "
         "{1} s",
         "Banda ancha: caída más lenta que la captura de {0} s: ninguna bajada medible, así que el RT60 es de al menos "
         "{1} s"},
        {"Broadband: no measurable decay.", "Breitband: kein messbares Abklingen.",
         "Large bande : aucune décroissance mesurable.", "Banda larga: nessun decadimento misurabile.",
         "Banda ancha: sin caída medible."},
        {"Broadband: RT60 - s | EDT {0} s: the decay curve falls only {1} dB, and T20 needs 25 dB.",
         "Breitband: RT60 - s | EDT {0} s: die Abklingkurve fällt nur um {1} dB, T20 braucht 25 dB.",
         "Large bande : RT60 - s | EDT {0} s : la courbe de décroissance ne baisse que de {1} dB, et T20 demande 25 dB.",
         "Banda larga: RT60 - s | EDT {0} s: la curva di decadimento cala solo di {1} dB, e T20 richiede 25 dB.",
         "Banda ancha: RT60 - s | EDT {0} s: la curva de caída solo baja {1} dB, y T20 necesita 25 dB."},
        {"Broadband: RT60 - s | EDT {0} s: the decay curve does not fall in a straight line from -5 to -25 dB.",
         "Breitband: RT60 - s | EDT {0} s: die Abklingkurve fällt von -5 bis -25 dB nicht geradlinig.",
         "Large bande : RT60 - s | EDT {0} s : la courbe de décroissance ne descend pas en ligne droite de -5 à -25 dB.",
         "Banda larga: RT60 - s | EDT {0} s: la curva di decadimento non scende in linea retta da -5 a -25 dB.",
         "Banda ancha: RT60 - s | EDT {0} s: la curva de caída no baja en línea recta de -5 a -25 dB."},
        {"Decays slower than the {0} s capture, RT60 at least:", "Abklingen langsamer als die Aufnahme von {0} s, RT60 "
         "mindestens:", "Décroissances plus lentes que la capture de {0} s, RT60 d'au moins :",
         "Decadimenti più lenti della cattura di {0} s, RT60 di almeno:",
         "Caídas más lentas que la captura de {0} s, RT60 de al menos:"},
        {"{0} {1} s", "{0} {1} s", "{0} {1} s", "{0} {1} s", "{0} {1} s"},
        {"broadband", "Breitband", "large bande", "banda larga", "banda ancha"},
        {"EDT ({0}): none, since the direct sound carries {1} % of the energy and the first 10 dB of the decay fall at "
         "once.",
         "EDT ({0}): keine, da der Direktschall {1} % der Energie trägt und die ersten 10 dB des Abklingens auf einmal "
         "abfallen.",
         "EDT ({0}) : aucun, car le son direct porte {1} % de l'énergie et les 10 premiers dB de la décroissance "
         "tombent d'un coup.",
         "EDT ({0}): nessuno, perché il suono diretto porta il {1} % dell'energia e i primi 10 dB del decadimento "
         "cadono di colpo.",
         "EDT ({0}): ninguno, porque el sonido directo lleva el {1} % de la energía y los primeros 10 dB de la caída "
         "se producen de golpe."},
        {"EDT ({0}): none, since the direct sound carries {1} % of the energy: the decay falls {2} dB at once and then "
         "slowly, so its first 10 dB follow no straight line.",
         "EDT ({0}): keine, da der Direktschall {1} % der Energie trägt: das Abklingen fällt {2} dB auf einmal und dann "
         "langsam, seine ersten 10 dB folgen also keiner Geraden.",
         "EDT ({0}) : aucun, car le son direct porte {1} % de l'énergie : la décroissance chute de {2} dB d'un coup "
         "puis lentement, ses 10 premiers dB ne suivent donc pas une droite.",
         "EDT ({0}): nessuno, perché il suono diretto porta il {1} % dell'energia: il decadimento cala di {2} dB di "
         "colpo e poi lentamente, quindi i suoi primi 10 dB non seguono una retta.",
         "EDT ({0}): ninguno, porque el sonido directo lleva el {1} % de la energía: la caída baja {2} dB de golpe y "
         "luego despacio, así que sus primeros 10 dB no siguen una recta."},
        {"EDT ({0}): none, since its first 10 dB rest on the decay past the capture, which the capture does not "
         "settle.",
         "EDT ({0}): keine, da ihre ersten 10 dB auf dem Abklingen nach dem Ende der Aufnahme beruhen, das die "
         "Aufnahme nicht festlegt.",
         "EDT ({0}) : aucun, car ses 10 premiers dB reposent sur la décroissance au-delà de la capture, que la "
         "capture ne détermine pas.",
         "EDT ({0}): nessuno, perché i suoi primi 10 dB dipendono dal decadimento oltre la cattura, che la cattura "
         "non determina.",
         "EDT ({0}): ninguno, porque sus primeros 10 dB dependen de la caída más allá de la captura, que la captura "
         "no determina."},
        {"EDT ({0}): none, since the first 10 dB of the decay follow no straight line.",
         "EDT ({0}): keine, da die ersten 10 dB des Abklingens keiner Geraden folgen.",
         "EDT ({0}) : aucun, car les 10 premiers dB de la décroissance ne suivent pas une droite.",
         "EDT ({0}): nessuno, perché i primi 10 dB del decadimento non seguono una retta.",
         "EDT ({0}): ninguno, porque los primeros 10 dB de la caída no siguen una recta."},
        {"Command line: raise --reverb-seconds (up to 30) to capture more of the decay.",
         "Kommandozeile: --reverb-seconds erhöhen (bis 30), um mehr vom Abklingen aufzunehmen.",
         "Ligne de commande : augmentez --reverb-seconds (jusqu'à 30) pour capturer davantage de la décroissance.",
         "Riga di comando: aumentare --reverb-seconds (fino a 30) per catturare una parte maggiore del decadimento.",
         "Línea de comandos: aumente --reverb-seconds (hasta 30) para capturar más de la caída."},
    };
    // Returned by reference to the one static vector, so no call copies the rows, and the
    // reference stays valid until the program ends. Of the axis labels here, only the English
    // "Frequency / Hz" passes the "Frequency" prefix test in formatAxisValue and gets Hz or kHz. A
    // translated "Frequenz / Hz", or "Input frequency / Hz", falls to the general format instead.
    // Labels containing "/ ms" or "/ dBFS" match in all five columns.
    return table;
}

} // namespace tarnel
