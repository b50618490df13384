/*
 * Supplies the translated texts of the graphical interface as one table of rows, built on first
 * use and shared by reference with every caller. Each row pairs an English text with its German,
 * French, Italian and Spanish forms. Many texts are templates with numbered placeholders such as
 * {0}, {1} and {2}, and the other columns may place them in a different order. Inside the braces
 * the entries are grouped by the screen or message family they belong to, such as browser, top
 * bar, tooltips, chain panel, status lines and session recovery.
 */
#include "report/Texts.h"

namespace tarnel {

// User-interface texts of the GUI application: labels, menus, browser categories, colour theme names,
// tooltips, status and error messages. Columns: English key, German, French, Italian, Spanish.
// "Input" and "Output" carry the same texts as in the report table.
const std::vector<TextRow>& uiTextTable() {
    // As a function-local static, the vector is built only on the first call, and since C++11 that
    // first build is thread-safe. It then lives until the program exits, so later calls neither
    // rebuild nor copy it. Placeholders are matched by number, not by position. In "Replaced {0}
    // with {1} in chain {2}." the German text reads "{0} in Kette {2} durch {1} ersetzt.", so the
    // chain name comes second even though it is {2}. A new row should give the English text first,
    // then the four translations, and keep every placeholder of the English text in each of them.
    static const std::vector<TextRow> table = {
        {"Spectrogram", "Spektrogramm", "Spectrogramme", "Spettrogramma", "Espectrograma"},
        {"Replaced {0} with {1} in chain {2}.", "{0} in Kette {2} durch {1} ersetzt.",
         "{0} remplacé par {1} dans la chaîne {2}.", "{0} sostituito con {1} nella catena {2}.",
         "{0} sustituido por {1} en la cadena {2}."},
        // Plug-in browser
        {"Load into chain", "Laden in Kette", "Charger dans la chaîne", "Carica nella catena", "Cargar en la cadena"},
        {"Replace plugin", "Plugin ersetzen", "Remplacer le plugin", "Sostituisci plugin", "Sustituir plugin"},
        {"Slot", "Platz", "Emplacement", "Posizione", "Posición"},
        {"of", "von", "sur", "di", "de"},
        {"All", "Alle", "Tous", "Tutti", "Todos"},
        {"Type", "Typ", "Type", "Tipo", "Tipo"},
        {"Load", "Laden", "Charger", "Carica", "Cargar"},
        {"Replace", "Ersetzen", "Remplacer", "Sostituisci", "Sustituir"},
        {"Search name, vendor or type", "Name, Hersteller oder Typ suchen", "Rechercher un nom, un fabricant ou un type",
         "Cerca nome, produttore o tipo", "Buscar nombre, fabricante o tipo"},
        {"No plugin matches the search.", "Kein Plugin passt zur Suche.", "Aucun plugin ne correspond à la recherche.",
         "Nessun plugin corrisponde alla ricerca.", "Ningún plugin coincide con la búsqueda."},
        {"No plugins found yet: scan a folder or open a .vst3 file.",
         "Noch keine Plugins gefunden: einen Ordner scannen oder eine .vst3-Datei öffnen.",
         "Aucun plugin trouvé pour l'instant : lancez une recherche dans un dossier ou ouvrez un fichier .vst3.",
         "Nessun plugin trovato finora: scansiona una cartella o apri un file .vst3.",
         "Aún no se han encontrado plugins: escanee una carpeta o abra un archivo .vst3."},
        {"Type to search. Double-click or Enter loads the plugin and opens its window, arrow keys move, Esc closes.",
         "Tippen zum Suchen. Doppelklick oder Enter lädt das Plugin und öffnet sein Fenster, Pfeiltasten bewegen, Esc "
         "schließt.",
         "Tapez pour rechercher. Un double-clic ou Entrée charge le plugin et ouvre sa fenêtre, les flèches déplacent, "
         "Échap ferme.",
         "Digita per cercare. Doppio clic o Invio carica il plugin e apre la sua finestra, i tasti freccia spostano, "
         "Esc chiude.",
         "Escriba para buscar. Doble clic o Intro carga el plugin y abre su ventana, las flechas mueven, Esc cierra."},
        {"EQ", "EQ", "Égaliseur", "Equalizzatore", "Ecualizador"},
        {"Delay", "Delay", "Délai", "Delay", "Retardo"},
        {"Modulation", "Modulation", "Modulation", "Modulazione", "Modulación"},
        {"Distortion", "Verzerrung", "Distorsion", "Distorsione", "Distorsión"},
        {"Filter", "Filter", "Filtre", "Filtro", "Filtro"},
        {"Pitch", "Tonhöhe", "Hauteur", "Intonazione", "Afinación"},
        {"Spatial", "Raumklang", "Spatialisation", "Spazializzazione", "Espacial"},
        {"Analyzer", "Analyse", "Analyseur", "Analizzatore", "Analizador"},
        {"Restoration", "Restaurierung", "Restauration", "Restauro", "Restauración"},
        {"Mastering", "Mastering", "Mastering", "Mastering", "Masterización"},
        {"Tools", "Werkzeuge", "Outils", "Strumenti", "Herramientas"},
        {"Other", "Sonstige", "Autres", "Altro", "Otros"},
        // Top bar
        {"Ref", "Ref", "Réf", "Rif", "Ref"},
        {"Keep interface rate", "Samplerate des Interfaces beibehalten", "Conserver la fréquence de l'interface",
         "Mantieni la frequenza dell'interfaccia", "Mantener la frecuencia de la interfaz"},
        {"interface rate", "Samplerate des Interfaces", "fréquence de l'interface", "frequenza dell'interfaccia",
         "frecuencia de la interfaz"},
        {"Scan", "Scannen", "Rechercher", "Scansiona", "Escanear"},
        {"Show Plugin", "Plugin zeigen", "Afficher le plugin", "Mostra plugin", "Mostrar plugin"},
        {"Pre-Test", "Vortest", "Pré-test", "Pre-test", "Prueba previa"},
        {"View", "Ansicht", "Affichage", "Vista", "Vista"},
        {"Language", "Sprache", "Langue", "Lingua", "Idioma"},
        // Tooltips
        {"Choose the audio interface and its inputs and outputs for hardware inserts.",
         "Audio-Interface und seine Ein- und Ausgänge für Hardware-Inserts wählen.",
         "Choisir l'interface audio et ses entrées et sorties pour les inserts matériels.",
         "Scegli l'interfaccia audio e i suoi ingressi e uscite per gli insert hardware.",
         "Elija la interfaz de audio y sus entradas y salidas para las inserciones de hardware."},
        {"Search the plugin folders for VST3 plugins.", "Plugin-Ordner nach VST3-Plugins durchsuchen.",
         "Rechercher des plugins VST3 dans les dossiers de plugins.", "Cerca plugin VST3 nelle cartelle dei plugin.",
         "Buscar plugins VST3 en las carpetas de plugins."},
        {"Open the window of the plugin in the chain.", "Fenster des Plugins in der Kette öffnen.",
         "Ouvrir la fenêtre du plugin de la chaîne.", "Apri la finestra del plugin nella catena.",
         "Abrir la ventana del plugin de la cadena."},
        {"Settings: language, tooltips, colours, curve width.", "Einstellungen: Sprache, Tooltips, Farben, Kurvenstärke.",
         "Réglages : langue, infobulles, couleurs, épaisseur des courbes.",
         "Impostazioni: lingua, suggerimenti, colori, spessore delle curve.",
         "Ajustes: idioma, ayudas emergentes, colores, grosor de las curvas."},
        {"Chain A: up to 8 plugins or hardware inserts in series. Click to edit.",
         "Kette A: bis zu 8 Plugins oder Hardware-Inserts in Reihe. Zum Bearbeiten klicken.",
         "Chaîne A : jusqu'à 8 plugins ou inserts matériels en série. Cliquez pour modifier.",
         "Catena A: fino a 8 plugin o insert hardware in serie. Fai clic per modificare.",
         "Cadena A: hasta 8 plugins o inserciones de hardware en serie. Haga clic para editar."},
        {"Chain B or the reference curve to compare with A.", "Kette B oder die Referenzkurve zum Vergleich mit A.",
         "Chaîne B ou la courbe de référence à comparer avec A.", "Catena B o la curva di riferimento da confrontare con A.",
         "Cadena B o la curva de referencia para comparar con A."},
        {"Frequency: magnitude (and phase) over frequency, measured with an impulse.",
         "Frequenz: Amplitude (und Phase) über der Frequenz, mit einem Impuls gemessen.",
         "Fréquence : amplitude (et phase) en fonction de la fréquence, mesurée avec une impulsion.",
         "Frequenza: ampiezza (e fase) in funzione della frequenza, misurata con un impulso.",
         "Frecuencia: magnitud (y fase) en función de la frecuencia, medida con un impulso."},
        {"Harmonics: spectrum of a sine at the test frequency; THD, harmonics, aliasing in red.",
         "Harmonische: Spektrum eines Sinus bei der Testfrequenz; THD, Harmonische, Aliasing in Rot.",
         "Harmoniques : spectre d'un sinus à la fréquence de test ; THD, harmoniques, aliasing en rouge.",
         "Armoniche: spettro di un seno alla frequenza di test; THD, armoniche, aliasing in rosso.",
         "Armónicos: espectro de un seno a la frecuencia de prueba; THD, armónicos, aliasing en rojo."},
        {"Aliasing: sweep spectrogram; red lines are mirror frequencies above Nyquist.",
         "Aliasing: Sweep-Spektrogramm; rote Linien sind Spiegelfrequenzen über Nyquist.",
         "Aliasing : spectrogramme du balayage ; les lignes rouges sont des fréquences miroirs au-delà de Nyquist.",
         "Aliasing: spettrogramma dello sweep; le linee rosse sono frequenze speculari oltre Nyquist.",
         "Aliasing: espectrograma del barrido; las líneas rojas son frecuencias espejo por encima de Nyquist."},
        {"Impulse: a single click, one sample long (about 0.02 ms at 48 kHz). It covers the whole spectrum from 20 Hz "
         "to half the sample rate at once, so the test frequency does not apply here. Shows pre- and post-ringing, "
         "envelope and waterfall.",
         "Impuls: ein einzelner Klick, ein Sample lang (etwa 0,02 ms bei 48 kHz). Er deckt das ganze Spektrum von "
         "20 Hz bis zur halben Samplerate auf einmal ab, daher gilt die Testfrequenz hier nicht. Zeigt Vor- und "
         "Nachschwingen, Hüllkurve und Wasserfall.",
         "Impulsion : un seul clic, long d'un échantillon (environ 0,02 ms à 48 kHz). Elle couvre tout le spectre de "
         "20 Hz à la moitié de la fréquence d'échantillonnage en une fois, la fréquence de test ne s'applique donc pas "
         "ici. Montre la pré- et la post-oscillation, l'enveloppe et la cascade.",
         "Impulso: un singolo clic, lungo un campione (circa 0,02 ms a 48 kHz). Copre tutto lo spettro da 20 Hz a metà "
         "della frequenza di campionamento in una volta, quindi la frequenza di test qui non si applica. Mostra pre- e "
         "post-oscillazione, inviluppo e cascata.",
         "Impulso: un único clic, de una muestra de duración (unos 0,02 ms a 48 kHz). Cubre de una vez todo el "
         "espectro desde 20 Hz hasta la mitad de la frecuencia de muestreo, así que la frecuencia de prueba no se "
         "aplica aquí. Muestra la preoscilación y la postoscilación, la envolvente y la cascada."},
        {"Dynamics: gain change after a level step up (attack) and back down (release).",
         "Dynamik: Verstärkungsänderung nach einem Pegelsprung nach oben (Attack) und zurück nach unten (Release).",
         "Dynamique : variation de gain après un saut de niveau vers le haut (attaque) puis vers le bas "
         "(relâchement).",
         "Dinamica: variazione di guadagno dopo un salto di livello verso l'alto (attacco) e di nuovo verso il basso "
         "(rilascio).",
         "Dinámica: cambio de ganancia tras un salto de nivel hacia arriba (ataque) y de vuelta hacia abajo "
         "(liberación)."},
        {"Reverb: energy decay and reverb time per octave.", "Hall: Energieabfall und Nachhallzeit pro Oktave.",
         "Réverbération : décroissance de l'énergie et temps de réverbération par octave.",
         "Riverbero: decadimento dell'energia e tempo di riverberazione per ottava.",
         "Reverberación: caída de energía y tiempo de reverberación por octava."},
        {"Show only chain A.", "Nur Kette A zeigen.", "Afficher uniquement la chaîne A.", "Mostra solo la catena A.",
         "Mostrar solo la cadena A."},
        {"Measure A and B with the same signal and draw both.", "A und B mit demselben Signal messen und beide zeichnen.",
         "Mesurer A et B avec le même signal et tracer les deux.", "Misura A e B con lo stesso segnale e disegna entrambe.",
         "Medir A y B con la misma señal y dibujar ambas."},
        {"Compare A with a stored reference curve.", "A mit einer gespeicherten Referenzkurve vergleichen.",
         "Comparer A à une courbe de référence enregistrée.", "Confronta A con una curva di riferimento memorizzata.",
         "Comparar A con una curva de referencia guardada."},
        {"Show the difference A − B in its own panel below.", "Die Differenz A − B in einem eigenen Feld darunter zeigen.",
         "Afficher la différence A − B dans son propre panneau en dessous.",
         "Mostra la differenza A − B in un pannello a parte qui sotto.",
         "Mostrar la diferencia A − B en su propio panel debajo."},
        {"Shift B so its level matches A (200 Hz – 5 kHz), to compare the shape only.",
         "B so verschieben, dass sein Pegel zu A passt (200 Hz – 5 kHz), um nur die Form zu vergleichen.",
         "Décaler B pour que son niveau corresponde à A (200 Hz – 5 kHz), afin de ne comparer que la forme.",
         "Sposta B in modo che il suo livello corrisponda ad A (200 Hz – 5 kHz), per confrontare solo la forma.",
         "Desplazar B para que su nivel coincida con A (200 Hz – 5 kHz), para comparar solo la forma."},
        {"Draw the phase behind the magnitude, with its own degree scale on the right.",
         "Die Phase hinter dem Amplitudengang zeichnen, mit eigener Gradskala rechts.",
         "Tracer la phase derrière l'amplitude, avec sa propre échelle en degrés à droite.",
         "Disegna la fase dietro l'ampiezza, con una propria scala in gradi a destra.",
         "Dibujar la fase detrás de la magnitud, con su propia escala en grados a la derecha."},
        {"Show the static curve: output level over input level.",
         "Statische Kennlinie zeigen: Ausgangspegel über Eingangspegel.",
         "Afficher la courbe statique : niveau de sortie en fonction du niveau d'entrée.",
         "Mostra la curva statica: livello di uscita in funzione del livello di ingresso.",
         "Mostrar la curva estática: nivel de salida en función del nivel de entrada."},
        {"Third view of the impulse: off, waterfall (decay per frequency) or spectrogram.",
         "Dritte Ansicht des Impulses: aus, Wasserfall (Abklingen je Frequenz) oder Spektrogramm.",
         "Troisième vue de l'impulsion : désactivée, cascade (décroissance par fréquence) ou spectrogramme.",
         "Terza vista dell'impulso: disattivata, cascata (decadimento per frequenza) o spettrogramma.",
         "Tercera vista del impulso: desactivada, cascada (caída por frecuencia) o espectrograma."},
        {"Level of the test signal in dBFS. Cmd-click (Windows: Ctrl-click): −18 dBFS.",
         "Pegel des Testsignals in dBFS. Cmd-Klick (Windows: Strg-Klick): −18 dBFS.",
         "Niveau du signal de test en dBFS. Cmd-clic (Windows : Ctrl-clic) : −18 dBFS.",
         "Livello del segnale di test in dBFS. Cmd-clic (Windows: Ctrl-clic): −18 dBFS.",
         "Nivel de la señal de prueba en dBFS. Cmd-clic (Windows: Ctrl-clic): −18 dBFS."},
        {"Frequency of the sine for Harmonics and Aliasing. Cmd-click (Windows: Ctrl-click): 1 kHz.",
         "Frequenz des Sinus für Harmonische und Aliasing. Cmd-Klick (Windows: Strg-Klick): 1 kHz.",
         "Fréquence du sinus pour Harmoniques et Aliasing. Cmd-clic (Windows : Ctrl-clic) : 1 kHz.",
         "Frequenza del seno per Armoniche e Aliasing. Cmd-clic (Windows: Ctrl-clic): 1 kHz.",
         "Frecuencia del seno para Armónicos y Aliasing. Cmd-clic (Windows: Ctrl-clic): 1 kHz."},
        {"Save the curves and notes of this page as a CSV file.",
         "Kurven und Hinweise dieser Seite als CSV-Datei speichern.",
         "Enregistrer les courbes et les notes de cette page dans un fichier CSV.",
         "Salva le curve e le note di questa pagina come file CSV.",
         "Guardar las curvas y las notas de esta página como archivo CSV."},
        {"Keep the current curves of A as a named reference.", "Die aktuellen Kurven von A als benannte Referenz behalten.",
         "Conserver les courbes actuelles de A comme référence nommée.",
         "Conserva le curve attuali di A come riferimento con nome.",
         "Conservar las curvas actuales de A como referencia con nombre."},
        {"Load a CSV file as a reference curve.", "Eine CSV-Datei als Referenzkurve laden.",
         "Charger un fichier CSV comme courbe de référence.", "Carica un file CSV come curva di riferimento.",
         "Cargar un archivo CSV como curva de referencia."},
        {"Back to the whole range. Zoom: mouse wheel over the plot, drag to move, double-click to reset.",
         "Zurück zum ganzen Bereich. Zoom: Mausrad über dem Diagramm, Ziehen verschiebt, Doppelklick setzt zurück.",
         "Retour à la plage complète. Zoom : molette de la souris sur le graphique, glisser pour déplacer, double-clic "
         "pour réinitialiser.",
         "Torna all'intervallo completo. Zoom: rotella del mouse sul grafico, trascina per spostare, doppio clic per "
         "ripristinare.",
         "Volver al rango completo. Zoom: rueda del ratón sobre el gráfico, arrastrar para mover, doble clic para "
         "restablecer."},
        {"Mouse wheel", "Mausrad", "Molette de la souris", "Rotella del mouse", "Rueda del ratón"},
        // Channel layout badges
        {"MONO PLUGIN", "MONO-PLUGIN", "PLUGIN MONO", "PLUGIN MONO", "PLUGIN MONO"},
        {"STEREO PLUGIN", "STEREO-PLUGIN", "PLUGIN STÉRÉO", "PLUGIN STEREO", "PLUGIN ESTÉREO"},
        {"MONO → STEREO", "MONO → STEREO", "MONO → STÉRÉO", "MONO → STEREO", "MONO → ESTÉREO"},
        {"MIXED MONO/STEREO", "GEMISCHT MONO/STEREO", "MONO/STÉRÉO MIXTE", "MONO/STEREO MISTO", "MONO/ESTÉREO MIXTO"},
        // Settings menu and colour themes
        {"Tooltips", "Tooltips", "Infobulles", "Suggerimenti", "Ayudas emergentes"},
        {"Colours", "Farben", "Couleurs", "Colori", "Colores"},
        {"Curves", "Kurven", "Courbes", "Curve", "Curvas"},
        {"Thin", "Dünn", "Fines", "Sottili", "Finas"},
        {"Normal", "Normal", "Normales", "Normali", "Normales"},
        {"Bold", "Kräftig", "Épaisses", "Spesse", "Gruesas"},
        {"Tarnel", "Tarnel Anthrazit", "Tarnel anthracite", "Tarnel antracite", "Tarnel antracita"},
        {"Night", "Nacht", "Nuit", "Notte", "Noche"},
        {"Petrol", "Petrol", "Pétrole", "Petrolio", "Petróleo"},
        {"Mint", "Minze", "Menthe", "Menta", "Menta"},
        {"Ember", "Glut", "Braise", "Brace", "Brasa"},
        {"Light", "Hell", "Clair", "Chiaro", "Claro"},
        // Main window
        {"Audio I/O", "Audio-E/A", "E/S audio", "I/O audio", "E/S de audio"},
        {"System", "System", "Système", "Sistema", "Sistema"},
        {"Frequency", "Frequenz", "Fréquence", "Frequenza", "Frecuencia"},
        {"Dynamics", "Dynamik", "Dynamique", "Dinamica", "Dinámica"},
        {"A only", "Nur A", "A seul", "Solo A", "Solo A"},
        {"A + Reference", "A + Referenz", "A + référence", "A + riferimento", "A + referencia"},
        {"Match level", "Pegel angleichen", "Aligner le niveau", "Allinea il livello", "Igualar nivel"},
        {"Input Level", "Eingangspegel", "Niveau d'entrée", "Livello di ingresso", "Nivel de entrada"},
        {"Test Frequency", "Testfrequenz", "Fréquence de test", "Frequenza di test", "Frecuencia de prueba"},
        {"Measure", "Messen", "Mesurer", "Misura", "Medir"},
        {"Stop", "Stopp", "Arrêter", "Ferma", "Detener"},
        {"Export CSV", "CSV exportieren", "Exporter en CSV", "Esporta CSV", "Exportar CSV"},
        {"Store as Reference", "Als Referenz speichern", "Enregistrer comme référence", "Memorizza come riferimento",
         "Guardar como referencia"},
        {"Load Reference…", "Referenz laden…", "Charger une référence…", "Carica riferimento…", "Cargar referencia…"},
        {"Built-in reference", "Eingebaute Referenz", "Référence intégrée", "Riferimento integrato", "Referencia integrada"},
        // Chain cards and chain panel
        {"plugin", "Plugin", "plugin", "plugin", "plugin"},
        {"plugins", "Plugins", "plugins", "plugin", "plugins"},
        {"muted", "stumm", "en sourdine", "silenziati", "silenciados"},
        {"latency", "Latenz", "latence", "latenza", "latencia"},
        {"samples", "Samples", "échantillons", "campioni", "muestras"},
        {"processed top to bottom", "von oben nach unten verarbeitet", "traitée de haut en bas",
         "elaborata dall'alto in basso", "procesada de arriba abajo"},
        {"Close", "Schließen", "Fermer", "Chiudi", "Cerrar"},
        {"Done", "Fertig", "Terminé", "Fatto", "Hecho"},
        {"Mute", "Stumm", "Muet", "Muto", "Silenciar"},
        {"Muted", "Stummgeschaltet", "Muet", "Muto", "Silenciado"},
        {"Edit", "Bearbeiten", "Modifier", "Modifica", "Editar"},
        {"Setup", "Einrichten", "Configurer", "Configura", "Configurar"},
        {"Remove", "Entfernen", "Retirer", "Rimuovi", "Quitar"},
        {"Add plugin", "Plugin hinzufügen", "Ajouter un plugin", "Aggiungi plugin", "Añadir plugin"},
        {"Hardware insert", "Hardware-Insert", "Insert matériel", "Insert hardware", "Inserción de hardware"},
        {"Hardware", "Hardware", "Matériel", "Hardware", "Hardware"},
        {"Empty: the built-in reference model is measured.", "Leer: das eingebaute Referenzmodell wird gemessen.",
         "Vide : le modèle de référence intégré est mesuré.", "Vuota: viene misurato il modello di riferimento integrato.",
         "Vacía: se mide el modelo de referencia integrado."},
        {"Stays open while you drag, mute or edit. Up to 8 plugins or hardware inserts per chain.",
         "Bleibt offen, während Sie ziehen, stummschalten oder bearbeiten. Bis zu 8 Plugins oder Hardware-Inserts pro "
         "Kette.",
         "Reste ouvert pendant que vous déplacez, mettez en sourdine ou modifiez. Jusqu'à 8 plugins ou inserts matériels par "
         "chaîne.",
         "Resta aperto mentre trascini, silenzi o modifichi. Fino a 8 plugin o insert hardware per catena.",
         "Permanece abierto mientras arrastra, silencia o edita. Hasta 8 plugins o inserciones de hardware por cadena."},
        // Hardware insert setup
        {"latency not measured", "Latenz nicht gemessen", "latence non mesurée", "latenza non misurata",
         "latencia no medida"},
        {"Name", "Name", "Nom", "Nome", "Nombre"},
        {"Send to", "Senden an", "Envoi vers", "Invia a", "Enviar a"},
        {"Return from", "Rückweg von", "Retour depuis", "Ritorno da", "Retorno desde"},
        {"Detect latency", "Latenz ermitteln", "Détecter la latence", "Rileva latenza", "Detectar latencia"},
        {"Detecting…", "Wird ermittelt…", "Détection…", "Rilevamento…", "Detectando…"},
        {"Not measured yet: send a click through the hardware first.",
         "Noch nicht gemessen: zuerst einen Klick durch die Hardware schicken.",
         "Pas encore mesurée : envoyez d'abord un clic à travers le matériel.",
         "Non ancora misurata: invia prima un clic attraverso l'hardware.",
         "Aún no medida: envíe primero un clic a través del hardware."},
        {"Sample rate changed: detect the latency again.", "Samplerate geändert: Latenz erneut ermitteln.",
         "Fréquence d'échantillonnage modifiée : détectez à nouveau la latence.",
         "Frequenza di campionamento cambiata: rileva di nuovo la latenza.",
         "Frecuencia de muestreo cambiada: detecte de nuevo la latencia."},
        {"Round trip {0} samples ({1} ms) · return level {2} dB", "Umlauf {0} Samples ({1} ms) · Rückpegel {2} dB",
         "Aller-retour {0} échantillons ({1} ms) · niveau de retour {2} dB",
         "Andata e ritorno {0} campioni ({1} ms) · livello di ritorno {2} dB",
         "Ida y vuelta {0} muestras ({1} ms) · nivel de retorno {2} dB"},
        {"Uses the interface from Audio I/O ({0}, {1}, {2} kHz). The return is aligned by the measured latency.",
         "Verwendet das Interface aus Audio-E/A ({0}, {1}, {2} kHz). Der Rückweg wird um die gemessene Latenz "
         "ausgerichtet.",
         "Utilise l'interface réglée dans E/S audio ({0}, {1}, {2} kHz). Le retour est aligné selon la latence mesurée.",
         "Usa l'interfaccia impostata in I/O audio ({0}, {1}, {2} kHz). Il ritorno è allineato in base alla latenza misurata.",
         "Usa la interfaz configurada en E/S de audio ({0}, {1}, {2} kHz). El retorno se alinea según la latencia medida."},
        // References panel
        {"References", "Referenzen", "Références", "Riferimenti", "Referencias"},
        {"reference", "Referenz", "référence", "riferimento", "referencia"},
        {"references", "Referenzen", "références", "riferimenti", "referencias"},
        {"No reference stored", "Keine Referenz gespeichert", "Aucune référence enregistrée",
         "Nessun riferimento memorizzato", "Ninguna referencia guardada"},
        {"saved on this computer · shown against chain A", "auf diesem Computer gespeichert · gegen Kette A angezeigt",
         "enregistrées sur cet ordinateur · affichées face à la chaîne A",
         "salvati su questo computer · mostrati rispetto alla catena A",
         "guardadas en este ordenador · mostradas frente a la cadena A"},
        {"No references yet. Measure chain A, then store it below.",
         "Noch keine Referenzen. Kette A messen und dann unten speichern.",
         "Aucune référence pour l'instant. Mesurez la chaîne A, puis enregistrez-la ci-dessous.",
         "Ancora nessun riferimento. Misura la catena A, poi memorizzala qui sotto.",
         "Aún no hay referencias. Mida la cadena A y luego guárdela abajo."},
        {"Rename", "Umbenennen", "Renommer", "Rinomina", "Renombrar"},
        {"Export", "Exportieren", "Exporter", "Esporta", "Exportar"},
        {"Delete", "Löschen", "Supprimer", "Elimina", "Eliminar"},
        {"Name for the current A curve", "Name für die aktuelle A-Kurve", "Nom de la courbe A actuelle",
         "Nome per la curva A attuale", "Nombre para la curva A actual"},
        {"Store A", "A speichern", "Enregistrer A", "Memorizza A", "Guardar A"},
        {"Load CSV…", "CSV laden…", "Charger un CSV…", "Carica CSV…", "Cargar CSV…"},
        {"References keep name, date and all pages. Rename with the button or a double-click.",
         "Referenzen behalten Name, Datum und alle Seiten. Umbenennen mit der Schaltfläche oder per Doppelklick.",
         "Les références conservent le nom, la date et toutes les pages. Renommez avec le bouton ou un double-clic.",
         "I riferimenti conservano nome, data e tutte le pagine. Rinomina con il pulsante o con un doppio clic.",
         "Las referencias conservan el nombre, la fecha y todas las páginas. Renombre con el botón o con un doble "
         "clic."},
        // Audio I/O panel
        {"interface for hardware inserts", "Interface für Hardware-Inserts", "interface pour les inserts matériels",
         "interfaccia per gli insert hardware", "interfaz para inserciones de hardware"},
        {"Driver", "Treiber", "Pilote", "Driver", "Controlador"},
        {"Output", "Ausgang", "Sortie", "Uscita", "Salida"},
        {"Input", "Eingang", "Entrée", "Ingresso", "Entrada"},
        {"Buffer", "Puffer", "Tampon", "Buffer", "Búfer"},
        {"(not chosen)", "(nicht gewählt)", "(non choisi)", "(non scelto)", "(no elegido)"},
        {"(none)", "(keines)", "(aucun)", "(nessuno)", "(ninguno)"},
        {"No audio interface found.", "Kein Audio-Interface gefunden.", "Aucune interface audio trouvée.",
         "Nessuna interfaccia audio trovata.", "No se encontró ninguna interfaz de audio."},
        {"{0} inputs / {1} outputs available. Changing driver, device, sample rate or buffer asks to measure the "
         "latency of every hardware insert again.",
         "{0} Eingänge / {1} Ausgänge verfügbar. Nach einem Wechsel von Treiber, Gerät, Samplerate oder Puffer muss "
         "die Latenz jedes Hardware-Inserts neu gemessen werden.",
         "{0} entrées / {1} sorties disponibles. Changer de pilote, de périphérique, de fréquence d'échantillonnage "
         "ou de tampon demande de mesurer à nouveau la latence de chaque insert matériel.",
         "{0} ingressi / {1} uscite disponibili. Cambiare driver, dispositivo, frequenza di campionamento o buffer "
         "richiede di misurare di nuovo la latenza di ogni insert hardware.",
         "{0} entradas / {1} salidas disponibles. Cambiar el controlador, el dispositivo, la frecuencia de muestreo o "
         "el búfer obliga a medir de nuevo la latencia de cada inserción de hardware."},
        {"No hardware insert in a chain yet.", "Noch kein Hardware-Insert in einer Kette.",
         "Aucun insert matériel dans une chaîne pour l'instant.", "Ancora nessun insert hardware in una catena.",
         "Aún no hay ninguna inserción de hardware en una cadena."},
        {"In use:", "In Gebrauch:", "En service :", "In uso:", "En uso:"},
        {"Audio I/O changed: detect the latency of every hardware insert again.",
         "Audio-E/A geändert: Latenz jedes Hardware-Inserts erneut ermitteln.",
         "E/S audio modifiées : détectez à nouveau la latence de chaque insert matériel.",
         "I/O audio modificato: rileva di nuovo la latenza di ogni insert hardware.",
         "E/S de audio cambiada: detecte de nuevo la latencia de cada inserción de hardware."},
        {"Open .vst3 file…", ".vst3-Datei öffnen…", "Ouvrir un fichier .vst3…", "Apri file .vst3…",
         "Abrir archivo .vst3…"},
        {"Scan a folder…", "Ordner scannen…", "Rechercher dans un dossier…", "Scansiona una cartella…",
         "Escanear una carpeta…"},
        {"No effects in catalog: press Scan", "Keine Effekte im Katalog: Scannen drücken",
         "Aucun effet dans le catalogue : appuyez sur Rechercher", "Nessun effetto nel catalogo: premi Scansiona",
         "No hay efectos en el catálogo: pulse Escanear"},
        // Status lines and errors
        {"A chain holds at most eight stages", "Eine Kette fasst höchstens acht Glieder",
         "Une chaîne contient au plus huit éléments", "Una catena contiene al massimo otto elementi",
         "Una cadena admite como máximo ocho elementos"},
        {"Could not load {0}: {1}", "{0} konnte nicht geladen werden: {1}", "Impossible de charger {0} : {1}",
         "Impossibile caricare {0}: {1}", "No se pudo cargar {0}: {1}"},
        {"Plugin loaded; previous settings not restored: {0}",
         "Plugin geladen; vorherige Einstellungen nicht wiederhergestellt: {0}",
         "Plugin chargé ; réglages précédents non restaurés : {0}",
         "Plugin caricato; impostazioni precedenti non ripristinate: {0}",
         "Plugin cargado; ajustes anteriores no restaurados: {0}"},
        {"Live: {0}. Change level, page or plugin and the curve follows.",
         "Live: {0}. Pegel, Seite oder Plugin ändern, und die Kurve folgt.",
         "En direct : {0}. Changez le niveau, la page ou le plugin et la courbe suit.",
         "Live: {0}. Cambia livello, pagina o plugin e la curva segue.",
         "En vivo: {0}. Cambie el nivel, la página o el plugin y la curva lo sigue."},
        {"Live: {0}. Chain B is empty: only A is measured.", "Live: {0}. Kette B ist leer: nur A wird gemessen.",
         "En direct : {0}. La chaîne B est vide : seule A est mesurée.",
         "Live: {0}. La catena B è vuota: viene misurata solo A.",
         "En vivo: {0}. La cadena B está vacía: solo se mide A."},
        {"Loaded {0} into chain {1}. Adjust it with \"Show Plugin\"; a page tab measures it.",
         "{0} in Kette {1} geladen. Mit „Plugin zeigen“ einstellen; zum Messen auf einen Seitenreiter klicken.",
         "{0} chargé dans la chaîne {1}. Réglez-le avec « Afficher le plugin » ; cliquez sur un onglet de page pour "
         "le mesurer.",
         "{0} caricato nella catena {1}. Regolalo con \"Mostra plugin\"; fai clic su una scheda di pagina per "
         "misurarlo.",
         "{0} cargado en la cadena {1}. Ajústelo con \"Mostrar plugin\"; haga clic en una pestaña de página para "
         "medirlo."},
        {"Removed {0} from chain {1}.", "{0} aus Kette {1} entfernt.", "{0} retiré de la chaîne {1}.",
         "{0} rimosso dalla catena {1}.", "{0} quitado de la cadena {1}."},
        {"Moved {0} to position {1} in chain {2}.", "{0} an Position {1} in Kette {2} verschoben.",
         "{0} déplacé en position {1} dans la chaîne {2}.", "{0} spostato in posizione {1} nella catena {2}.",
         "{0} movido a la posición {1} de la cadena {2}."},
        {"Cannot show plugin: {0}", "Plugin kann nicht angezeigt werden: {0}", "Impossible d'afficher le plugin : {0}",
         "Impossibile mostrare il plugin: {0}", "No se puede mostrar el plugin: {0}"},
        {"No usable effect in {0}: {1}", "Kein nutzbarer Effekt in {0}: {1}", "Aucun effet utilisable dans {0} : {1}",
         "Nessun effetto utilizzabile in {0}: {1}", "Ningún efecto utilizable en {0}: {1}"},
        {"Scan helper pluginkelvane-cli is missing next to the application; reinstall.",
         "Das Scan-Hilfsprogramm pluginkelvane-cli fehlt neben der Anwendung; bitte neu installieren.",
         "L'assistant de recherche pluginkelvane-cli est absent à côté de l'application ; réinstallez-la.",
         "Manca il programma di scansione pluginkelvane-cli accanto all'applicazione; reinstallarla.",
         "Falta el asistente de escaneo pluginkelvane-cli junto a la aplicación; reinstálela."},
        {"No .vst3 modules found.", "Keine .vst3-Module gefunden.", "Aucun module .vst3 trouvé.",
         "Nessun modulo .vst3 trovato.", "No se encontraron módulos .vst3."},
        {"Scanning {0} modules…", "{0} Module werden gescannt…", "Recherche dans {0} modules…",
         "Scansione di {0} moduli…",
         "Escaneando {0} módulos…"},
        {"Scanning plugins in isolated helper processes: {0} / {1}",
         "Plugins werden in isolierten Hilfsprozessen gescannt: {0} / {1}",
         "Recherche de plugins dans des processus auxiliaires isolés : {0} / {1}",
         "Scansione dei plugin in processi ausiliari isolati: {0} / {1}",
         "Escaneando plugins en procesos auxiliares aislados: {0} / {1}"},
        {"{0} effects found, {1} modules failed", "{0} Effekte gefunden, {1} Module fehlgeschlagen",
         "{0} effets trouvés, {1} modules en échec", "{0} effetti trovati, {1} moduli non riusciti",
         "{0} efectos encontrados, {1} módulos fallidos"},
        {"(scan stopped early)", "(Scan vorzeitig beendet)", "(recherche interrompue avant la fin)",
         "(scansione interrotta prima della fine)", "(escaneo detenido antes de tiempo)"},
        {"| first failure: {0}: {1}", "| erster Fehler: {0}: {1}", "| premier échec : {0} : {1}",
         "| primo errore: {0}: {1}", "| primer fallo: {0}: {1}"},
        {"Dynamics needs an input level above -42 dBFS (the quiet probe level).",
         "Dynamik braucht einen Eingangspegel über -42 dBFS (den leisen Messpegel).",
         "Dynamique nécessite un niveau d'entrée supérieur à -42 dBFS (le niveau de sonde faible).",
         "Dinamica richiede un livello di ingresso superiore a -42 dBFS (il livello di sonda basso).",
         "Dinámica necesita un nivel de entrada superior a -42 dBFS (el nivel de sonda bajo)."},
        {"{0}: latency not measured at {1} Hz. Open the chain, Setup, Detect latency.",
         "{0}: Latenz bei {1} Hz nicht gemessen. Kette öffnen, Einrichten, Latenz ermitteln.",
         "{0} : latence non mesurée à {1} Hz. Ouvrez la chaîne, Configurer, Détecter la latence.",
         "{0}: latenza non misurata a {1} Hz. Apri la catena, Configura, Rileva latenza.",
         "{0}: latencia no medida a {1} Hz. Abra la cadena, Configurar, Detectar latencia."},
        {"Measuring {0}: {1}…", "Messung {0}: {1}…", "Mesure de {0} : {1}…", "Misura di {0}: {1}…", "Midiendo {0}: {1}…"},
        {"Measuring… Escape cancels between audio blocks.", "Messung läuft… Esc bricht zwischen Audioblöcken ab.",
         "Mesure en cours… Échap annule entre deux blocs audio.", "Misura in corso… Esc annulla tra i blocchi audio.",
         "Midiendo… Esc cancela entre bloques de audio."},
        {"Detecting latency of {0}…", "Latenz von {0} wird ermittelt…", "Détection de la latence de {0}…",
         "Rilevamento della latenza di {0}…", "Detectando la latencia de {0}…"},
        {"Latency measured for {0}: {1} samples.", "Latenz für {0} gemessen: {1} Samples.",
         "Latence mesurée pour {0} : {1} échantillons.", "Latenza misurata per {0}: {1} campioni.",
         "Latencia medida para {0}: {1} muestras."},
        {"The return is polarity-inverted.", "Der Rückweg ist in der Polarität invertiert.",
         "Le retour est en polarité inversée.", "Il ritorno ha la polarità invertita.",
         "El retorno tiene la polaridad invertida."},
        {"Detect latency failed: {0}", "Latenzermittlung fehlgeschlagen: {0}", "Échec de la détection de latence : {0}",
         "Rilevamento della latenza non riuscito: {0}", "Falló la detección de latencia: {0}"},
        {"{0} stopped: {1}", "{0} gestoppt: {1}", "{0} arrêté : {1}", "{0} interrotto: {1}", "{0} detenido: {1}"},
        {"{0} measured.", "{0} gemessen.", "{0} mesuré.", "{0} misurato.", "{0} medido."},
        {"{0} measured (provisional, see notes).", "{0} gemessen (vorläufig, siehe Hinweise).",
         "{0} mesuré (provisoire, voir les notes).", "{0} misurato (provvisorio, vedi note).",
         "{0} medido (provisional, ver notas)."},
        {"No {0} measurement yet. Click its page tab to measure.",
         "Noch keine Messung für {0}. Zum Messen auf den Seitenreiter klicken.",
         "Pas encore de mesure pour {0}. Cliquez sur l'onglet de la page pour mesurer.",
         "Ancora nessuna misura per {0}. Fai clic sulla sua scheda di pagina per misurare.",
         "Aún no hay medida de {0}. Haga clic en la pestaña de la página para medir."},
        {"Stored chain A as reference \"{0}\" ({1} pages).", "Kette A als Referenz „{0}“ gespeichert ({1} Seiten).",
         "Chaîne A enregistrée comme référence « {0} » ({1} pages).",
         "Catena A memorizzata come riferimento \"{0}\" ({1} pagine).",
         "Cadena A guardada como referencia \"{0}\" ({1} páginas)."},
        {"Loaded reference \"{0}\" ({1}).", "Referenz „{0}“ geladen ({1}).", "Référence « {0} » chargée ({1}).",
         "Riferimento \"{0}\" caricato ({1}).", "Referencia \"{0}\" cargada ({1})."},
        {"Deleted reference \"{0}\".", "Referenz „{0}“ gelöscht.", "Référence « {0} » supprimée.",
         "Riferimento \"{0}\" eliminato.", "Referencia \"{0}\" eliminada."},
        {"Could not read {0}: {1}", "{0} konnte nicht gelesen werden: {1}", "Impossible de lire {0} : {1}",
         "Impossibile leggere {0}: {1}", "No se pudo leer {0}: {1}"},
        {"Exported {0}", "{0} exportiert", "{0} exporté", "{0} esportato", "{0} exportado"},
        {"Could not write {0}", "{0} konnte nicht geschrieben werden", "Impossible d'écrire {0}",
         "Impossibile scrivere {0}", "No se pudo escribir {0}"},
        {"{0} crashed the application during {1} in the last run. It was not opened this time; its stage and "
         "settings stay in the session until its chain is changed.",
         "{0} hat die Anwendung beim letzten Lauf in {1} abstürzen lassen. Es wurde diesmal nicht geöffnet; sein Glied "
         "und seine Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} a fait planter l'application pendant {1} lors de la dernière exécution. Il n'a pas été ouvert cette "
         "fois ; son élément et ses réglages restent dans la session jusqu'à ce que sa chaîne soit modifiée.",
         "{0} ha mandato in crash l'applicazione durante {1} nell'ultima esecuzione. Questa volta non è stato "
         "aperto; il suo elemento e le sue impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} provocó el cierre inesperado de la aplicación durante {1} en la última ejecución. Esta vez no se "
         "abrió; su elemento y sus ajustes permanecen en la sesión hasta que se cambie su cadena."},
        {"Measurement cancelled", "Messung abgebrochen", "Mesure annulée", "Misura annullata", "Medida cancelada"},
        {"Non-finite plugin output", "Nicht endliche Werte in der Plugin-Ausgabe",
         "Valeurs non finies en sortie du plugin", "Valori non finiti in uscita dal plugin",
         "Valores no finitos en la salida del plugin"},
        {"No measurable impulse response", "Keine messbare Impulsantwort", "Aucune réponse impulsionnelle mesurable",
         "Nessuna risposta all'impulso misurabile", "Ninguna respuesta al impulso medible"},
        {"Hardware insert latency not measured: use Detect latency first",
         "Latenz des Hardware-Inserts nicht gemessen: zuerst Latenz ermitteln",
         "Latence de l'insert matériel non mesurée : utilisez d'abord Détecter la latence",
         "Latenza dell'insert hardware non misurata: usa prima Rileva latenza",
         "Latencia de la inserción de hardware no medida: use primero Detectar latencia"},
        {"No return signal (below -60 dB): check cabling, the send output and the return input",
         "Kein Rücksignal (unter -60 dB): Verkabelung, Send-Ausgang und Return-Eingang prüfen",
         "Aucun signal de retour (sous -60 dB) : vérifiez le câblage, la sortie d'envoi et l'entrée de retour",
         "Nessun segnale di ritorno (sotto -60 dB): controlla il cablaggio, l'uscita di mandata e l'ingresso di "
         "ritorno",
         "Sin señal de retorno (por debajo de -60 dB): compruebe el cableado, la salida de envío y la entrada de "
         "retorno"},
        {"Return signal is ambiguous (echo, feedback or noise): check routing and levels",
         "Rücksignal ist mehrdeutig (Echo, Rückkopplung oder Rauschen): Routing und Pegel prüfen",
         "Le signal de retour est ambigu (écho, larsen ou bruit) : vérifiez le routage et les niveaux",
         "Il segnale di ritorno è ambiguo (eco, feedback o rumore): controlla instradamento e livelli",
         "La señal de retorno es ambigua (eco, realimentación o ruido): compruebe el enrutamiento y los niveles"},
        {"Audio interface not available: choose one under Audio I/O",
         "Audio-Interface nicht verfügbar: unter Audio-E/A eines wählen",
         "Interface audio indisponible : choisissez-en une dans E/S audio",
         "Interfaccia audio non disponibile: scegline una in I/O audio",
         "Interfaz de audio no disponible: elija una en E/S de audio"},
        {"Audio interface stopped delivering audio", "Audio-Interface liefert kein Audio mehr",
         "L'interface audio a cessé de fournir de l'audio", "L'interfaccia audio ha smesso di fornire audio",
         "La interfaz de audio dejó de entregar audio"},
        {"Audio dropout during the measurement: raise the buffer size under Audio I/O and repeat",
         "Audio-Aussetzer während der Messung: Puffergröße unter Audio-E/A erhöhen und wiederholen",
         "Décrochage audio pendant la mesure : augmentez la taille du tampon dans E/S audio et recommencez",
         "Interruzione audio durante la misura: aumenta la dimensione del buffer in I/O audio e ripeti",
         "Corte de audio durante la medida: aumente el tamaño del búfer en E/S de audio y repita"},
        {"The interface's sample rate changed: detect the latency again",
         "Die Samplerate des Interfaces hat sich geändert: Latenz erneut ermitteln",
         "La fréquence d'échantillonnage de l'interface a changé : détectez à nouveau la latence",
         "La frequenza di campionamento dell'interfaccia è cambiata: rileva di nuovo la latenza",
         "La frecuencia de muestreo de la interfaz cambió: detecte de nuevo la latencia"},
        {"{0} measured. Chain B is empty: only A was measured.", "{0} gemessen. Kette B ist leer: nur A wurde gemessen.",
         "{0} mesuré. La chaîne B est vide : seule A a été mesurée.",
         "{0} misurato. La catena B è vuota: è stata misurata solo A.",
         "{0} medido. La cadena B está vacía: solo se midió A."},
        {"Empty", "Leer", "Vide", "Vuota", "Vacía"},
        {"Live", "Live", "En direct", "Live", "En vivo"},
        {"Empty: add a plugin or hardware insert.", "Leer: ein Plugin oder Hardware-Insert hinzufügen.",
         "Vide : ajoutez un plugin ou un insert matériel.", "Vuota: aggiungi un plugin o un insert hardware.",
         "Vacía: añada un plugin o una inserción de hardware."},
        {"Chain A is empty: add a plugin or hardware insert.", "Kette A ist leer: ein Plugin oder Hardware-Insert hinzufügen.",
         "La chaîne A est vide : ajoutez un plugin ou un insert matériel.",
         "La catena A è vuota: aggiungi un plugin o un insert hardware.",
         "La cadena A está vacía: añada un plugin o una inserción de hardware."},
        {"Chain B is empty: add a plugin or hardware insert.", "Kette B ist leer: ein Plugin oder Hardware-Insert hinzufügen.",
         "La chaîne B est vide : ajoutez un plugin ou un insert matériel.",
         "La catena B è vuota: aggiungi un plugin o un insert hardware.",
         "La cadena B está vacía: añada un plugin o una inserción de hardware."},
        {"Measurement sample rate differs from Audio I/O", "Mess-Samplerate weicht von Audio-E/A ab",
         "La fréquence d'échantillonnage de mesure diffère de celle des E/S audio",
         "La frequenza di campionamento della misura differisce da quella di I/O audio",
         "La frecuencia de muestreo de la medida difiere de la de E/S de audio"},
        {"Not a regular file", "Keine reguläre Datei", "Pas un fichier ordinaire", "Non è un file regolare",
         "No es un archivo normal"},
        {"File too large", "Datei zu groß", "Fichier trop volumineux", "File troppo grande",
         "Archivo demasiado grande"},
        {"Cannot open file", "Datei kann nicht geöffnet werden", "Impossible d'ouvrir le fichier",
         "Impossibile aprire il file", "No se puede abrir el archivo"},
        {"Cannot read file", "Datei kann nicht gelesen werden", "Impossible de lire le fichier",
         "Impossibile leggere il file", "No se puede leer el archivo"},
        // Session file: an unreadable one is kept; a plug-in state too large for it is left out
        {"The file was kept as {0}.", "Die Datei wurde als {0} aufbewahrt.", "Le fichier a été conservé sous {0}.",
         "Il file è stato conservato come {0}.", "El archivo se conservó como {0}."},
        {"The file was left in place; the session will not be saved.",
         "Die Datei bleibt unverändert; die Sitzung wird nicht gespeichert.",
         "Le fichier reste en place ; la session ne sera pas enregistrée.",
         "Il file resta al suo posto; la sessione non verrà salvata.",
         "El archivo se deja en su sitio; la sesión no se guardará."},
        {"The settings of {0} are too large to keep ({1} MB); it will reopen with its defaults.",
         "Die Einstellungen von {0} sind zu groß zum Speichern ({1} MB); es wird wieder mit seinen Standardeinstellungen geladen.",
         "Les réglages de {0} sont trop volumineux pour être conservés ({1} Mo) ; il se rouvrira avec ses réglages par "
         "défaut.",
         "Le impostazioni di {0} sono troppo grandi da conservare ({1} MB); si riaprirà con le impostazioni predefinite.",
         "Los ajustes de {0} son demasiado grandes para guardarlos ({1} MB); se volverá a abrir con sus valores "
         "predeterminados."},
        {"{0} has not returned from processing for over {1} s: the measurement cannot finish. Close the "
         "application; the stuck plugin is left behind.",
         "{0} hängt seit über {1} s in der Verarbeitung fest: die Messung kann nicht abgeschlossen werden. "
         "Anwendung schließen; das hängende Plugin bleibt zurück.",
         "Le traitement de {0} est bloqué depuis plus de {1} s : la mesure ne peut pas se terminer. Fermez "
         "l'application ; le plugin bloqué est abandonné.",
         "L'elaborazione di {0} è bloccata da oltre {1} s: la misura non può terminare. Chiudi l'applicazione; "
         "il plugin bloccato viene abbandonato.",
         "El procesamiento de {0} está bloqueado desde hace más de {1} s: la medida no puede terminar. Cierre la "
         "aplicación; el plugin bloqueado se abandona."},
        {"No {0} measurement yet. Add a plugin or hardware insert to chain A, then click a page tab.",
         "Noch keine Messung für {0}. Ein Plugin oder Hardware-Insert zu Kette A hinzufügen, dann auf einen Seitenreiter klicken.",
         "Pas encore de mesure pour {0}. Ajoutez un plugin ou un insert matériel à la chaîne A, puis cliquez sur un onglet de page.",
         "Ancora nessuna misura per {0}. Aggiungi un plugin o un insert hardware alla catena A, poi fai clic su una scheda di pagina.",
         "Aún no hay medida de {0}. Añada un plugin o una inserción de hardware a la cadena A y luego haga clic en una pestaña de página."},
        {"No {0} measurement yet. Click a page tab to measure.",
         "Noch keine Messung für {0}. Zum Messen auf einen Seitenreiter klicken.",
         "Pas encore de mesure pour {0}. Cliquez sur un onglet de page pour mesurer.",
         "Ancora nessuna misura per {0}. Fai clic su una scheda di pagina per misurare.",
         "Aún no hay medida de {0}. Haga clic en una pestaña de página para medir."},
        {"No {0} measurement yet. First detect the latency of {1}: open its chain, Setup, Detect latency.",
         "Noch keine Messung für {0}. Zuerst die Latenz von {1} ermitteln: Kette öffnen, Einrichten, Latenz ermitteln.",
         "Pas encore de mesure pour {0}. Détectez d'abord la latence de {1} : ouvrez sa chaîne, Configurer, Détecter la latence.",
         "Ancora nessuna misura per {0}. Rileva prima la latenza di {1}: apri la sua catena, Configura, Rileva latenza.",
         "Aún no hay medida de {0}. Detecte primero la latencia de {1}: abra su cadena, Configurar, Detectar latencia."},
        // The browser while a scan runs, and why a comparison shows no difference plot (rows are appended
        // to keep the numbering).
        {"Scanning for plugins… They appear here when the scan is done.",
         "Plugins werden gescannt… Sie erscheinen hier, sobald der Scan abgeschlossen ist.",
         "Recherche de plugins… Ils apparaîtront ici à la fin de la recherche.",
         "Scansione dei plugin… Compariranno qui al termine della scansione.",
         "Escaneando plugins… Aparecerán aquí cuando termine el escaneo."},
        {"Scanning for more plugins…",
         "Weitere Plugins werden gescannt…",
         "Recherche d'autres plugins…",
         "Scansione di altri plugin…",
         "Escaneando más plugins…"},
        {"No difference plot: {0} has no curve on this page.",
         "Keine Differenzkurve: {0} hat auf dieser Seite keine Kurve.",
         "Pas de courbe de différence : {0} n'a aucune courbe sur cette page.",
         "Nessuna curva di differenza: {0} non ha curve in questa pagina.",
         "Sin curva de diferencia: {0} no tiene ninguna curva en esta página."},
        {"No difference plot: {0} is stereo and {1} is mono, so their curves do not pair up.",
         "Keine Differenzkurve: {0} ist stereo, {1} mono; ihre Kurven lassen sich nicht paarweise vergleichen.",
         "Pas de courbe de différence : {0} est stéréo et {1} mono, leurs courbes ne peuvent donc pas être appariées.",
         "Nessuna curva di differenza: {0} è stereo e {1} mono, quindi le loro curve non si abbinano.",
         "Sin curva de diferencia: {0} es estéreo y {1} mono, así que sus curvas no se emparejan."},
        {"No difference plot: {0} and {1} have no curves in common.",
         "Keine Differenzkurve: {0} und {1} haben keine gemeinsamen Kurven.",
         "Pas de courbe de différence : {0} et {1} n'ont aucune courbe en commun.",
         "Nessuna curva di differenza: {0} e {1} non hanno curve in comune.",
         "Sin curva de diferencia: {0} y {1} no tienen curvas en común."},
        {"{0} ended the application during {1} in the last run. It was not opened this time; its stage and "
         "settings stay in the session until its chain is changed.",
         "{0} hat die Anwendung beim letzten Lauf in {1} beendet. Es wurde diesmal nicht geöffnet; sein Glied und seine "
         "Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} a mis fin à l'application pendant {1} lors de la dernière exécution. Il n'a pas été ouvert cette fois ; "
         "son élément et ses réglages restent dans la session jusqu'à ce que sa chaîne soit modifiée.",
         "{0} ha terminato l'applicazione durante {1} nell'ultima esecuzione. Questa volta non è stato aperto; il suo "
         "elemento e le sue impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} finalizó la aplicación durante {1} en la última ejecución. Esta vez no se abrió; su elemento y sus "
         "ajustes permanecen en la sesión hasta que se cambie su cadena."},
        {"{0} did not return from {1} in the last run. It was not opened this time; its stage and settings stay in "
         "the session until its chain is changed.",
         "{0} hing beim letzten Lauf in {1} fest. Es wurde diesmal nicht geöffnet; sein Glied und seine "
         "Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} est resté bloqué dans {1} lors de la dernière exécution. Il n'a pas été ouvert cette fois ; son élément et "
         "ses réglages restent dans la session jusqu'à ce que sa chaîne soit modifiée.",
         "{0} è rimasto bloccato in {1} nell'ultima esecuzione. Questa volta non è stato aperto; il suo elemento e le sue "
         "impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} se quedó bloqueado en {1} en la última ejecución. Esta vez no se abrió; su elemento y sus ajustes permanecen en "
         "la sesión hasta que se cambie su cadena."},
        {"{0} ended the application while it was being opened in the last run. It was not opened this time; its "
         "stage and settings stay in the session until its chain is changed.",
         "{0} hat die Anwendung beim letzten Lauf beim Öffnen beendet. Es wurde diesmal nicht geöffnet; sein Glied und "
         "seine Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} a mis fin à l'application pendant son ouverture lors de la dernière exécution. Il n'a pas été ouvert "
         "cette fois ; son élément et ses réglages restent dans la session jusqu'à ce que sa chaîne soit modifiée.",
         "{0} ha terminato l'applicazione durante la sua apertura nell'ultima esecuzione. Questa volta non è stato "
         "aperto; il suo elemento e le sue impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} finalizó la aplicación mientras se abría en la última ejecución. Esta vez no se abrió; su elemento y sus "
         "ajustes permanecen en la sesión hasta que se cambie su cadena."},
        {"The application ended while the session's plugins were opened or first measured. They were not opened "
         "this time; their stages and settings stay in the session until their chain is changed.",
         "Die Anwendung endete, während die Plugins der Sitzung geöffnet oder zum ersten Mal gemessen wurden. Sie "
         "wurden diesmal nicht geöffnet; ihre Glieder und Einstellungen bleiben in der Sitzung, bis ihre Kette "
         "geändert wird.",
         "L'application s'est terminée pendant l'ouverture ou la première mesure des plugins de la session. Ils "
         "n'ont pas été ouverts cette fois ; leurs éléments et réglages restent dans la session jusqu'à ce que leur "
         "chaîne soit modifiée.",
         "L'applicazione è terminata mentre i plugin della sessione venivano aperti o misurati per la prima volta. "
         "Questa volta non sono stati aperti; i loro elementi e impostazioni restano nella sessione finché la loro "
         "catena non cambia.",
         "La aplicación terminó mientras los plugins de la sesión se abrían o se medían por primera vez. Esta vez "
         "no se abrieron; sus elementos y ajustes permanecen en la sesión hasta que se cambie su cadena."},
        {"At the last quit, {0} crashed during {1}; the session was saved with the settings last read from it.",
         "Beim letzten Schließen ist {0} in {1} abgestürzt; die Sitzung wurde mit den zuletzt gelesenen "
         "Einstellungen gespeichert.",
         "À la dernière fermeture, {0} a planté pendant {1} ; la session a été enregistrée avec les derniers "
         "réglages lus.",
         "All'ultima chiusura, {0} è andato in crash durante {1}; la sessione è stata salvata con le ultime "
         "impostazioni lette.",
         "Al cerrar la última vez, {0} falló durante {1}; la sesión se guardó con los últimos ajustes leídos."},
        {"At the last quit, {0} ended the application during {1}; the session was saved with the settings last "
         "read from it.",
         "Beim letzten Schließen hat {0} die Anwendung in {1} beendet; die Sitzung wurde mit den zuletzt gelesenen "
         "Einstellungen gespeichert.",
         "À la dernière fermeture, {0} a mis fin à l'application pendant {1} ; la session a été enregistrée avec les "
         "derniers réglages lus.",
         "All'ultima chiusura, {0} ha terminato l'applicazione durante {1}; la sessione è stata salvata con le "
         "ultime impostazioni lette.",
         "Al cerrar la última vez, {0} finalizó la aplicación durante {1}; la sesión se guardó con los últimos "
         "ajustes leídos."},
        {"At the last quit, {0} did not return from {1}; the session was saved with the settings last read from "
         "it.",
         "Beim letzten Schließen hing {0} in {1} fest; die Sitzung wurde mit den zuletzt gelesenen "
         "Einstellungen gespeichert.",
         "À la dernière fermeture, {0} est resté bloqué dans {1} ; la session a été enregistrée avec les derniers "
         "réglages lus.",
         "All'ultima chiusura, {0} è rimasto bloccato in {1}; la sessione è stata salvata con le ultime impostazioni "
         "lette.",
         "Al cerrar la última vez, {0} se quedó bloqueado en {1}; la sesión se guardó con los últimos ajustes leídos."},
        {"{0} stays closed: it failed in {1} in an earlier run. Its stage and settings stay in the session until "
         "its chain is changed.",
         "{0} bleibt geschlossen: es ist bei einem früheren Lauf in {1} gescheitert. Sein Glied und seine Einstellungen "
         "bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} reste fermé : il a échoué pendant {1} lors d'une exécution précédente. Son élément et ses réglages "
         "restent dans la session jusqu'à ce que sa chaîne soit modifiée.",
         "{0} resta chiuso: ha dato errore durante {1} in un'esecuzione precedente. Il suo elemento e le sue "
         "impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} sigue cerrado: falló durante {1} en una ejecución anterior. Su elemento y sus ajustes permanecen en la "
         "sesión hasta que se cambie su cadena."},
        {"{0} stays closed: it was open when the application ended unexpectedly in an earlier run. Its stage and "
         "settings stay in the session until its chain is changed.",
         "{0} bleibt geschlossen: es war geöffnet, als die Anwendung bei einem früheren Lauf unerwartet beendet "
         "wurde. Sein Glied und seine Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} reste fermé : il était ouvert quand l'application s'est arrêtée de façon inattendue lors d'une "
         "exécution précédente. Son élément et ses réglages restent dans la session jusqu'à ce que sa chaîne soit "
         "modifiée.",
         "{0} resta chiuso: era aperto quando l'applicazione si è chiusa in modo imprevisto in un'esecuzione "
         "precedente. Il suo elemento e le sue impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} sigue cerrado: estaba abierto cuando la aplicación se cerró inesperadamente en una ejecución anterior. "
         "Su elemento y sus ajustes permanecen en la sesión hasta que se cambie su cadena."},
        {"The application ended unexpectedly in the last run, and no plugin was found at fault. The session's "
         "plugins were not opened: their stages and settings stay in the session, closed; reopen them from the "
         "settings menu.",
         "Die Anwendung wurde beim letzten Lauf unerwartet beendet, und kein Plugin wurde als Ursache gefunden. Die "
         "Plugins der Sitzung wurden nicht geöffnet: ihre Glieder und Einstellungen bleiben geschlossen in der "
         "Sitzung; über das Einstellungsmenü wieder öffnen.",
         "L'application s'est arrêtée de façon inattendue lors de la dernière exécution, et aucun plugin n'a été "
         "mis en cause. Les plugins de la session n'ont pas été ouverts : leurs éléments et leurs réglages restent "
         "fermés dans la session ; rouvrez-les depuis le menu des réglages.",
         "L'applicazione si è chiusa in modo imprevisto nell'ultima esecuzione e nessun plugin è risultato "
         "responsabile. I plugin della sessione non sono stati aperti: i loro elementi e le loro impostazioni restano "
         "chiusi nella sessione; riaprili dal menu delle impostazioni.",
         "La aplicación se cerró inesperadamente en la última ejecución y no se encontró ningún plugin culpable. Los "
         "plugins de la sesión no se abrieron: sus elementos y sus ajustes permanecen cerrados en la sesión; vuelva a "
         "abrirlos desde el menú de ajustes."},
        // The first end nobody saw coming costs no plug-in; the same end again with them open closes them.
        {"The application ended unexpectedly in the last run, and no plugin was found at fault: the session's "
         "plugins were opened again. Should it end so again with them open, they stay closed at the next start.",
         "Die Anwendung wurde beim letzten Lauf unerwartet beendet, und kein Plugin wurde als Ursache gefunden: die "
         "Plugins der Sitzung wurden wieder geöffnet. Endet sie noch einmal so, während sie geöffnet sind, bleiben "
         "sie beim nächsten Start geschlossen.",
         "L'application s'est arrêtée de façon inattendue lors de la dernière exécution, et aucun plugin n'a été "
         "mis en cause : les plugins de la session ont été rouverts. Si elle s'arrête encore ainsi avec eux "
         "ouverts, ils resteront fermés au prochain démarrage.",
         "L'applicazione si è chiusa in modo imprevisto nell'ultima esecuzione e nessun plugin è risultato "
         "responsabile: i plugin della sessione sono stati riaperti. Se si chiude di nuovo così con loro aperti, al "
         "prossimo avvio resteranno chiusi.",
         "La aplicación se cerró inesperadamente en la última ejecución y no se encontró ningún plugin culpable: los "
         "plugins de la sesión se volvieron a abrir. Si vuelve a cerrarse así con ellos abiertos, seguirán cerrados "
         "en el próximo inicio."},
        {"The application ended unexpectedly again with the same plugins open, and no plugin was found at fault. "
         "These plugins were not opened: their stages and settings stay in the session, closed; reopen them from the "
         "settings menu.",
         "Die Anwendung wurde erneut unerwartet beendet, während dieselben Plugins geöffnet waren, und kein Plugin "
         "wurde als Ursache gefunden. Diese Plugins wurden nicht geöffnet: ihre Glieder und Einstellungen bleiben "
         "geschlossen in der Sitzung; über das Einstellungsmenü wieder öffnen.",
         "L'application s'est de nouveau arrêtée de façon inattendue avec les mêmes plugins ouverts, et aucun "
         "plugin n'a été mis en cause. Ces plugins n'ont pas été ouverts : leurs éléments et leurs réglages restent "
         "fermés dans la session ; rouvrez-les depuis le menu des réglages.",
         "L'applicazione si è di nuovo chiusa in modo imprevisto con gli stessi plugin aperti e nessun plugin è "
         "risultato responsabile. Questi plugin non sono stati aperti: i loro elementi e le loro impostazioni restano "
         "chiusi nella sessione; riaprili dal menu delle impostazioni.",
         "La aplicación volvió a cerrarse inesperadamente con los mismos plugins abiertos y no se encontró ningún "
         "plugin culpable. Estos plugins no se abrieron: sus elementos y sus ajustes permanecen cerrados en la "
         "sesión; vuelva a abrirlos desde el menú de ajustes."},
        {"It was not opened this time; its stage and settings stay in the session until its chain is changed.",
         "Es wurde diesmal nicht geöffnet; sein Glied und seine Einstellungen bleiben in der Sitzung, bis seine Kette "
         "geändert wird.",
         "Il n'a pas été ouvert cette fois ; son élément et ses réglages restent dans la session jusqu'à ce que sa "
         "chaîne soit modifiée.",
         "Questa volta non è stato aperto; il suo elemento e le sue impostazioni restano nella sessione finché la sua "
         "catena non cambia.",
         "Esta vez no se abrió; su elemento y sus ajustes permanecen en la sesión hasta que se cambie su cadena."},
        {"Closed plugins", "Geschlossene Plugins", "Plugins fermés", "Plugin chiusi", "Plugins cerrados"},
        {"Reopen {0}", "{0} wieder öffnen", "Rouvrir {0}", "Riapri {0}", "Reabrir {0}"},
        {"Reopen all closed plugins", "Alle geschlossenen Plugins wieder öffnen", "Rouvrir tous les plugins fermés",
         "Riapri tutti i plugin chiusi", "Reabrir todos los plugins cerrados"},
        {"Reopened {0} of {1} closed plugins.", "{0} von {1} geschlossenen Plugins wieder geöffnet.",
         "{0} plugins fermés sur {1} rouverts.", "Riaperti {0} plugin chiusi su {1}.",
         "Se reabrieron {0} de {1} plugins cerrados."},
        {"The session cannot be saved in {0}: {1}. Changes will be lost at the next start.",
         "Die Sitzung kann in {0} nicht gespeichert werden: {1}. Änderungen gehen beim nächsten Start verloren.",
         "La session ne peut pas être enregistrée dans {0} : {1}. Les modifications seront perdues au prochain "
         "démarrage.",
         "La sessione non può essere salvata in {0}: {1}. Le modifiche andranno perse al prossimo avvio.",
         "La sesión no se puede guardar en {0}: {1}. Los cambios se perderán en el próximo inicio."},
        {"Could not open {0} from the session: {1}. Its stage and settings stay in the session until its chain is "
         "changed.",
         "{0} aus der Sitzung konnte nicht geöffnet werden: {1}. Sein Glied und seine Einstellungen bleiben in der "
         "Sitzung, bis seine Kette geändert wird.",
         "Impossible d'ouvrir {0} de la session : {1}. Son élément et ses réglages restent dans la session jusqu'à ce "
         "que sa chaîne soit modifiée.",
         "Impossibile aprire {0} dalla sessione: {1}. Il suo elemento e le sue impostazioni restano nella sessione "
         "finché la sua catena non cambia.",
         "No se pudo abrir {0} de la sesión: {1}. Su elemento y sus ajustes permanecen en la sesión hasta que se "
         "cambie su cadena."},
        // One muted stage: Italian and Spanish agree in number.
        {"1 muted", "1 stumm", "1 en sourdine", "1 silenziato", "1 silenciado"},
        {"No difference plot: this page shows {0} and {1} side by side.",
         "Keine Differenzkurve: diese Seite zeigt {0} und {1} nebeneinander.",
         "Pas de courbe de différence : cette page montre {0} et {1} côte à côte.",
         "Nessuna curva di differenza: questa pagina mostra {0} e {1} affiancati.",
         "Sin curva de diferencia: esta página muestra {0} y {1} uno al lado del otro."},
        // A stage kept closed, shown on its chain's card and in its panel.
        {"(closed)", "(geschlossen)", "(fermé)", "(chiuso)", "(cerrado)"},
        {"Closed", "Geschlossen", "Fermé", "Chiuso", "Cerrado"},
        {"1 closed", "1 geschlossen", "1 fermé", "1 chiuso", "1 cerrado"},
        {"closed", "geschlossen", "fermés", "chiusi", "cerrados"},
        {"Reopen", "Öffnen", "Rouvrir", "Riapri", "Reabrir"},
        {"Open the plugin again at its place, with its settings.",
         "Das Plugin an seinem Platz mit seinen Einstellungen wieder öffnen.",
         "Rouvrir le plugin à sa place, avec ses réglages.",
         "Riapri il plugin al suo posto, con le sue impostazioni.",
         "Volver a abrir el plugin en su lugar, con sus ajustes."},
        {"Remove the closed plugin and its settings from the chain.",
         "Das geschlossene Plugin und seine Einstellungen aus der Kette entfernen.",
         "Retirer de la chaîne le plugin fermé et ses réglages.",
         "Rimuovi dalla catena il plugin chiuso e le sue impostazioni.",
         "Quitar de la cadena el plugin cerrado y sus ajustes."},
        {"Chain {0} was measured without {1}, which stays closed: reopen or remove it in the chain's panel.",
         "Kette {0} wurde ohne {1} gemessen, das geschlossen bleibt: im Kettenfeld wieder öffnen oder entfernen.",
         "La chaîne {0} a été mesurée sans {1}, qui reste fermé : rouvrez-le ou retirez-le dans le panneau de la "
         "chaîne.",
         "La catena {0} è stata misurata senza {1}, che resta chiuso: riaprilo o rimuovilo nel pannello della "
         "catena.",
         "La cadena {0} se midió sin {1}, que sigue cerrado: vuelva a abrirlo o quítelo en el panel de la cadena."},
        {"Chain {0} was measured without {1}, which stay closed: reopen or remove them in the chain's panel.",
         "Kette {0} wurde ohne {1} gemessen, die geschlossen bleiben: im Kettenfeld wieder öffnen oder entfernen.",
         "La chaîne {0} a été mesurée sans {1}, qui restent fermés : rouvrez-les ou retirez-les dans le panneau de "
         "la chaîne.",
         "La catena {0} è stata misurata senza {1}, che restano chiusi: riaprili o rimuovili nel pannello della "
         "catena.",
         "La cadena {0} se midió sin {1}, que siguen cerrados: vuelva a abrirlos o quítelos en el panel de la "
         "cadena."},
        // A chain whose every stage stays closed is not empty: the hints say what to do about it.
        {"No {0} measurement yet. Every stage of chain A stays closed: reopen one in the chain's panel, or add a "
         "plugin or hardware insert.",
         "Noch keine Messung für {0}. Alle Glieder von Kette A bleiben geschlossen: eines im Kettenfeld wieder öffnen "
         "oder ein Plugin oder Hardware-Insert hinzufügen.",
         "Pas encore de mesure pour {0}. Tous les éléments de la chaîne A restent fermés : rouvrez-en un dans le "
         "panneau de la chaîne, ou ajoutez un plugin ou un insert matériel.",
         "Ancora nessuna misura per {0}. Tutti gli elementi della catena A restano chiusi: riaprine uno nel pannello "
         "della catena, oppure aggiungi un plugin o un insert hardware.",
         "Aún no hay medida de {0}. Todos los elementos de la cadena A siguen cerrados: vuelva a abrir uno en el "
         "panel de la cadena o añada un plugin o una inserción de hardware."},
        {"Every stage of chain A stays closed: reopen one in the chain's panel, or add a plugin or hardware insert.",
         "Alle Glieder von Kette A bleiben geschlossen: eines im Kettenfeld wieder öffnen oder ein Plugin oder "
         "Hardware-Insert hinzufügen.",
         "Tous les éléments de la chaîne A restent fermés : rouvrez-en un dans le panneau de la chaîne, ou ajoutez un "
         "plugin ou un insert matériel.",
         "Tutti gli elementi della catena A restano chiusi: riaprine uno nel pannello della catena, oppure aggiungi un "
         "plugin o un insert hardware.",
         "Todos los elementos de la cadena A siguen cerrados: vuelva a abrir uno en el panel de la cadena o añada un "
         "plugin o una inserción de hardware."},
        {"Every stage of chain B stays closed: reopen one in the chain's panel, or add a plugin or hardware insert.",
         "Alle Glieder von Kette B bleiben geschlossen: eines im Kettenfeld wieder öffnen oder ein Plugin oder "
         "Hardware-Insert hinzufügen.",
         "Tous les éléments de la chaîne B restent fermés : rouvrez-en un dans le panneau de la chaîne, ou ajoutez un "
         "plugin ou un insert matériel.",
         "Tutti gli elementi della catena B restano chiusi: riaprine uno nel pannello della catena, oppure aggiungi un "
         "plugin o un insert hardware.",
         "Todos los elementos de la cadena B siguen cerrados: vuelva a abrir uno en el panel de la cadena o añada un "
         "plugin o una inserción de hardware."},
        {"Live: {0}. Every stage of chain B stays closed: only A is measured.",
         "Live: {0}. Alle Glieder von Kette B bleiben geschlossen: nur A wird gemessen.",
         "En direct : {0}. Tous les éléments de la chaîne B restent fermés : seule A est mesurée.",
         "Live: {0}. Tutti gli elementi della catena B restano chiusi: viene misurata solo A.",
         "En vivo: {0}. Todos los elementos de la cadena B siguen cerrados: solo se mide A."},
        {"{0} measured. Every stage of chain B stays closed: only A was measured.",
         "{0} gemessen. Alle Glieder von Kette B bleiben geschlossen: nur A wurde gemessen.",
         "{0} mesuré. Tous les éléments de la chaîne B restent fermés : seule A a été mesurée.",
         "{0} misurato. Tutti gli elementi della catena B restano chiusi: è stata misurata solo A.",
         "{0} medido. Todos los elementos de la cadena B siguen cerrados: solo se midió A."},
        // A stage closed by a fault that named no call: it failed while being opened.
        {"{0} stays closed: it failed while it was being opened in an earlier run. Its stage and settings stay in the "
         "session until its chain is changed.",
         "{0} bleibt geschlossen: es ist bei einem früheren Lauf beim Öffnen gescheitert. Sein Glied und seine "
         "Einstellungen bleiben in der Sitzung, bis seine Kette geändert wird.",
         "{0} reste fermé : il a échoué pendant son ouverture lors d'une exécution précédente. Son élément et ses "
         "réglages restent dans la session jusqu'à ce que sa chaîne soit modifiée.",
         "{0} resta chiuso: ha dato errore durante la sua apertura in un'esecuzione precedente. Il suo elemento "
         "e le sue impostazioni restano nella sessione finché la sua catena non cambia.",
         "{0} sigue cerrado: falló mientras se abría en una ejecución anterior. Su elemento y sus ajustes permanecen "
         "en la sesión hasta que se cambie su cadena."},
        // Why a file could not be written or opened, for the common errors of the system.
        {"no permission", "keine Berechtigung", "accès refusé", "permesso negato", "permiso denegado"},
        {"no space left on device", "kein Speicherplatz mehr auf dem Datenträger", "plus d'espace libre sur le disque",
         "spazio esaurito sul disco", "no queda espacio en el disco"},
        {"read-only file system", "schreibgeschütztes Dateisystem", "système de fichiers en lecture seule",
         "file system di sola lettura", "sistema de archivos de solo lectura"},
        {"no such file or folder", "Datei oder Ordner nicht vorhanden", "fichier ou dossier introuvable",
         "file o cartella inesistente", "no existe el archivo o la carpeta"},
        {"Could not open {0} from the session: {1}: {2}. Its stage and settings stay in the session until its chain "
         "is changed.",
         "{0} aus der Sitzung konnte nicht geöffnet werden: {1}: {2}. Sein Glied und seine Einstellungen bleiben in "
         "der Sitzung, bis seine Kette geändert wird.",
         "Impossible d'ouvrir {0} de la session : {1} : {2}. Son élément et ses réglages restent dans la session "
         "jusqu'à ce que sa chaîne soit modifiée.",
         "Impossibile aprire {0} dalla sessione: {1}: {2}. Il suo elemento e le sue impostazioni restano nella "
         "sessione finché la sua catena non cambia.",
         "No se pudo abrir {0} de la sesión: {1}: {2}. Su elemento y sus ajustes permanecen en la sesión hasta que "
         "se cambie su cadena."},
        // A report file read without the line end the programs end every report with.
        {"{0} ends without a line end: the file may be cut short in its last line (line {1}).",
         "{0} endet ohne Zeilenende: Die Datei ist womöglich in ihrer letzten Zeile abgeschnitten (Zeile {1}).",
         "{0} se termine sans fin de ligne : le fichier est peut-être tronqué dans sa dernière ligne (ligne {1}).",
         "{0} termina senza fine riga: il file potrebbe essere troncato nell'ultima riga (riga {1}).",
         "{0} termina sin fin de línea: puede que el archivo esté cortado en su última línea (línea {1})."},
        // The browser's count of the plugins listed out of those in the catalog: the noun agrees with the
        // catalog's count (one plugin, or several).
        {"{0} of {1} plugin", "{0} von {1} Plugin", "{0} sur {1} plugin", "{0} di {1} plugin", "{0} de {1} plugin"},
        {"{0} of {1} plugins", "{0} von {1} Plugins", "{0} sur {1} plugins", "{0} di {1} plugin",
         "{0} de {1} plugins"},
    };
    // Every call returns a reference to the same vector, not a copy. Callers may keep the
    // reference, but they must not use it after static objects are destroyed at program exit.
    return table;
}

} // namespace tarnel
