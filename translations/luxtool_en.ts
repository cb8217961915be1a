<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>BusPollTool</name>
    <message>
        <source>总线轮询…</source>
        <translation>Bus poll…</translation>
    </message>
</context>
<context>
    <name>BusPollWindow</name>
    <message>
        <source>总线轮询</source>
        <translation>Bus poll</translation>
    </message>
    <message>
        <source>站号:</source>
        <translation>Stations:</translation>
    </message>
    <message>
        <source>如 1-5, 7</source>
        <translation>e.g. 1-5, 7</translation>
    </message>
    <message>
        <source>站号 1-%1，逗号分隔，连续的用“-”，回车生效</source>
        <translation>Stations 1-%1, separated by commas, runs with &quot;-&quot;; Enter applies them</translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>从轮询中删除选中的站</source>
        <translation>Remove the selected stations from the poll</translation>
    </message>
    <message>
        <source>间隔:</source>
        <translation>Interval:</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>一轮开始到下一轮开始；一轮超时则结束后立即开始下一轮；0 为线路允许的最快速度</source>
        <translation>From the start of one round to the start of the next; a round that takes longer is followed at once; 0 is as fast as the line allows</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>第 %1 轮</source>
        <translation>Round %1</translation>
    </message>
    <message>
        <source>站号列表无效：“%1”。请写 1-%2 的站号，如 1-5, 7</source>
        <translation>Not a list of stations: &quot;%1&quot;. Write stations 1-%2, such as 1-5, 7</translation>
    </message>
    <message>
        <source>先填站号</source>
        <translation>Enter the stations first</translation>
    </message>
</context>
<context>
    <name>BusTableModel</name>
    <message>
        <source>%1（连续 %2 轮失败，每 %3 轮问一次）</source>
        <translation>%1 (failed %2 rounds in a row; asked every %3rd round)</translation>
    </message>
    <message>
        <source>旧值：%1 读到，之后%2</source>
        <translation>Old values: read at %1, since then %2</translation>
    </message>
    <message>
        <source>尚无读数：%1</source>
        <translation>No reading yet: %1</translation>
    </message>
    <message>
        <source>连续 %1 轮失败：每 %2 轮问一次，下次在第 %3 轮</source>
        <translation>Failed %1 rounds in a row: asked every %2th round, next in round %3</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>光照度(Lux)</source>
        <translation>Illuminance (lx)</translation>
    </message>
    <message>
        <source>温度(℃)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>湿度(%RH)</source>
        <translation>Humidity (%RH)</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>应答时间</source>
        <translation>Response time</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>最后应答</source>
        <translation>Last answered</translation>
    </message>
</context>
<context>
    <name>CommissioningWindow</name>
    <message>
        <source>传感器调试</source>
        <translation>Sensor commissioning</translation>
    </message>
    <message>
        <source>参数与配置</source>
        <translation>Parameters and profile</translation>
    </message>
    <message>
        <source>读取全部</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>保存为配置…</source>
        <translation>Save as profile…</translation>
    </message>
    <message>
        <source>载入配置…</source>
        <translation>Load profile…</translation>
    </message>
    <message>
        <source>对比</source>
        <translation>Compare</translation>
    </message>
    <message>
        <source>写入差异</source>
        <translation>Write differences</translation>
    </message>
    <message>
        <source>配置含地址</source>
        <translation>Profile with address</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>传感器</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>逐个分配地址</source>
        <translation>Assign addresses one by one</translation>
    </message>
    <message>
        <source>跳过总线上已应答的地址</source>
        <translation>Skip addresses answered on the bus</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导出报告…</source>
        <translation>Export report…</translation>
    </message>
    <message>
        <source>只连接下一个传感器，然后点“开始”。</source>
        <translation>Connect only the next sensor, then press Start.</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>原地址</source>
        <translation>Old address</translation>
    </message>
    <message>
        <source>新地址</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>起始地址</source>
        <translation>First address</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>调试记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>现场名称</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>检查总线</source>
        <translation>Check bus</translation>
    </message>
    <message>
        <source>不同之处</source>
        <translation>Differences</translation>
    </message>
    <message>
        <source>%1 %2（配置 %3）</source>
        <translation>%1 %2 (profile %3)</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>相同</source>
        <translation>Same</translation>
    </message>
    <message>
        <source>不同</source>
        <translation>Differs</translation>
    </message>
    <message>
        <source>正在读取…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>未读取</source>
        <translation>Not read</translation>
    </message>
    <message>
        <source>已读取地址 %1 的全部参数。</source>
        <translation>All parameters of address %1 read.</translation>
    </message>
    <message>
        <source>有参数未能读取。</source>
        <translation>Some parameters could not be read.</translation>
    </message>
    <message>
        <source>保存为配置</source>
        <translation>Save as profile</translation>
    </message>
    <message>
        <source>传感器配置 (*.luxprofile)</source>
        <translation>Sensor profiles (*.luxprofile)</translation>
    </message>
    <message>
        <source>配置未能保存：%1</source>
        <translation>Profile not saved: %1</translation>
    </message>
    <message>
        <source>配置已保存：%1</source>
        <translation>Profile saved: %1</translation>
    </message>
    <message>
        <source>载入配置</source>
        <translation>Load profile</translation>
    </message>
    <message>
        <source>配置未能打开：%1</source>
        <translation>Profile not opened: %1</translation>
    </message>
    <message>
        <source>配置有误：%1</source>
        <translation>Profile not valid: %1</translation>
    </message>
    <message>
        <source>已载入配置：%1</source>
        <translation>Profile loaded: %1</translation>
    </message>
    <message>
        <source>正在写入差异…</source>
        <translation>Writing the differences…</translation>
    </message>
    <message>
        <source>写入失败：%1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>回读失败：%1</source>
        <translation>Read-back failed: %1</translation>
    </message>
    <message>
        <source>已校验</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>回读不同</source>
        <translation>Read back differs</translation>
    </message>
    <message>
        <source>未校验</source>
        <translation>Not verified</translation>
    </message>
    <message>
        <source>全部参数已写入并校验。</source>
        <translation>Every parameter written and verified.</translation>
    </message>
    <message>
        <source>有参数未通过校验（红色）。</source>
        <translation>Some parameters are not verified (red).</translation>
    </message>
    <message>
        <source>已取消。</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>只连接下一个传感器（将分配地址 %1）：等待其应答读地址…</source>
        <translation>Connect only the next sensor (it gets address %1): waiting for it to answer the address read…</translation>
    </message>
    <message>
        <source>（已等待 %1 秒）</source>
        <translation> (waited %1 s)</translation>
    </message>
    <message>
        <source>有多个传感器同时应答读地址：一次只能连接一个新传感器。</source>
        <translation>More than one sensor answers the address read: connect only one new sensor at a time.</translation>
    </message>
    <message>
        <source>刚分配地址 %1 的传感器仍在应答：请换上下一个传感器。</source>
        <translation>The sensor just given address %1 still answers: replace it with the next one.</translation>
    </message>
    <message>
        <source>地址 %1 在总线上已有传感器应答，改用下一个地址。</source>
        <translation>Address %1 answers already on the bus; the next address is tried.</translation>
    </message>
    <message>
        <source>已没有可分配的地址（最大 35）。</source>
        <translation>No address left to give (35 at most).</translation>
    </message>
    <message>
        <source>传感器在地址 %1 应答。</source>
        <translation>A sensor answers at address %1.</translation>
    </message>
    <message>
        <source>已分配地址 %1，正在写入配置并校验…</source>
        <translation>Address %1 given; writing and verifying the profile…</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>%1 lx</source>
        <translation>%1 lx</translation>
    </message>
    <message>
        <source>调试记录未能写入：%1</source>
        <translation>Record not written: %1</translation>
    </message>
    <message>
        <source>地址格式有误：如 1-35 或 5,7,9</source>
        <translation>Addresses not understood: such as 1-35 or 5,7,9</translation>
    </message>
    <message>
        <source>导出报告</source>
        <translation>Export report</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>传感器调试报告</source>
        <translation>Sensor commissioning report</translation>
    </message>
    <message>
        <source>报告未能写入：%1</source>
        <translation>Report not written: %1</translation>
    </message>
    <message>
        <source>现场：%1</source>
        <translation>Site: %1</translation>
    </message>
    <message>
        <source>日期：%1</source>
        <translation>Date: %1</translation>
    </message>
    <message>
        <source>传感器：%1 个，已校验 %2 个，未校验 %3 个</source>
        <translation>Sensors: %1, verified %2, not verified %3</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>光照度</source>
        <translation>Illuminance</translation>
    </message>
    <message>
        <source>报告已导出：%1</source>
        <translation>Report exported: %1</translation>
    </message>
</context>
<context>
    <name>CsvRecorder</name>
    <message>
        <source>文件在记录中被删除，已记录的内容已重新写回原处</source>
        <translation>the file was deleted while recording; what was recorded has been written back in its place</translation>
    </message>
    <message>
        <source>文件在记录中被移走或替换，已记录的行留在移走的文件中</source>
        <translation>the file was moved or replaced while recording; the rows recorded stay in the moved file</translation>
    </message>
    <message>
        <source>文件在记录中被换成了别的文件（未写入它），已记录的 %1 行保存在 %2</source>
        <translation>The file was replaced by another during recording (not written to); the %1 rows recorded are kept in %2</translation>
    </message>
    <message>
        <source>文件在记录中被删除，已记录的内容无法恢复：%1</source>
        <translation>The file was deleted during recording; what was recorded could not be recovered: %1</translation>
    </message>
    <message>
        <source>写入不完整</source>
        <translation>incomplete write</translation>
    </message>
</context>
<context>
    <name>ExchangeText</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>读参数</source>
        <translation>Parameter read</translation>
    </message>
    <message>
        <source>写参数</source>
        <translation>Parameter write</translation>
    </message>
    <message>
        <source>改地址</source>
        <translation>Address change</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Address read</translation>
    </message>
    <message>
        <source>主动上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>已确认</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>异常码 %1 %2</source>
        <translation>Exception %1 %2</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>Mismatched reply</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>未请求</source>
        <translation>Unsolicited</translation>
    </message>
    <message>
        <source>已广播</source>
        <translation>Broadcast</translation>
    </message>
    <message>
        <source>端口断开</source>
        <translation>Port lost</translation>
    </message>
</context>
<context>
    <name>LanguageChoice</name>
    <message>
        <source>下次启动时界面使用中文。</source>
        <translation>Chinese takes effect at the next start of the program.</translation>
    </message>
    <message>
        <source>下次启动时界面使用英文。</source>
        <translation>English takes effect at the next start of the program.</translation>
    </message>
    <message>
        <source>语言设置未能保存到 luxtool.ini。</source>
        <translation>The language could not be saved to luxtool.ini.</translation>
    </message>
</context>
<context>
    <name>LineControl</name>
    <message>
        <source>RTS 发送时有效</source>
        <translation>RTS raised while sending</translation>
    </message>
    <message>
        <source>RTS 开</source>
        <translation>RTS on</translation>
    </message>
    <message>
        <source>RTS 关</source>
        <translation>RTS off</translation>
    </message>
    <message>
        <source>DTR 开</source>
        <translation>DTR on</translation>
    </message>
    <message>
        <source>DTR 关</source>
        <translation>DTR off</translation>
    </message>
    <message>
        <source>RTS、DTR 由驱动决定</source>
        <translation>RTS and DTR as the driver sets them</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>此端口不支持 RS-485 方向控制（%1）</source>
        <translation>this port does not support RS-485 direction control (%1)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>通讯(&amp;C)</source>
        <translation>&amp;Communication</translation>
    </message>
    <message>
        <source>应答超时…</source>
        <translation>Response timeout…</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>应答超时未能保存</source>
        <translation>Response timeout not saved</translation>
    </message>
    <message>
        <source>应答超时</source>
        <translation>Response timeout</translation>
    </message>
    <message>
        <source>等待应答的最长时间 (ms):</source>
        <translation>Longest wait for a reply (ms):</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;luxtool %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;光照度传感器 Modbus RTU 调试工具&lt;/p&gt;&lt;p&gt;示例传感仪器有限公司 · www.example.com&lt;/p&gt;&lt;p&gt;本程序为自由软件，依照 GNU 通用公共许可证第 3 版或更高版本（GPL-3.0-or-later）发布，不提供任何担保。&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;luxtool %1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Modbus RTU service tool for illuminance sensors&lt;/p&gt;&lt;p&gt;Example Sensor Instruments Co., Ltd. · www.example.com&lt;/p&gt;&lt;p&gt;This program is free software, released under the GNU General Public License version 3 or later (GPL-3.0-or-later), without any warranty.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>记录(&amp;R)</source>
        <translation>&amp;Records</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>间隔短于应答时间：每个请求都等到上一个结束</source>
        <translation>Interval shorter than the response time: each request waits for the one before it</translation>
    </message>
    <message>
        <source>串口已断开，正在重试…（%1）</source>
        <translation>Port lost, trying again… (%1)</translation>
    </message>
    <message>
        <source>已重新连接 %1</source>
        <translation>Reconnected %1</translation>
    </message>
    <message>
        <source>Modbus TCP 网关只转发应答，收不到传感器主动上传的帧；要监听，请把此端口映射为 RTU over TCP</source>
        <translation>A Modbus TCP gateway passes on answers only, never the frames the sensor pushes; to listen, map this port to RTU over TCP</translation>
    </message>
    <message>
        <source>适配器回显</source>
        <translation>Adapter echo</translation>
    </message>
    <message>
        <source>适配器把自己发送的字节也收回来（常见于 RS-485 适配器）：打开后先去掉请求的回显，再判断应答</source>
        <translation>The adapter receives what it sends (common with RS-485 adapters): when on, the request&apos;s echo is taken off before the reply is judged</translation>
    </message>
    <message>
        <source>适配器回显设置未能保存</source>
        <translation>The adapter echo setting could not be saved</translation>
    </message>
    <message>
        <source>主动上传：监听中（%1 帧）</source>
        <translation>Active upload: listening (%1 frames)</translation>
    </message>
    <message>
        <source>（应答以请求本身开头：适配器可能回显发送的字节，请打开“通讯 → 适配器回显”）</source>
        <translation> (the reply begins with the request itself: the adapter may echo what it sends; turn on Communication → Adapter echo)</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>状态栏最近 %1 条消息及其时间</source>
        <translation>The status bar&apos;s last %1 messages with their times</translation>
    </message>
    <message>
        <source>主动上传：%1 秒未收到帧，传感器可能处于查询方式：把参数“通讯方式”设为 2 并点“设置”</source>
        <translation>Active upload: no frame for %1 s, the sensor may be in query mode: set the parameter Mode to 2 and press Write</translation>
    </message>
    <message>
        <source>未找到 comm.set：演示请运行 ./run，或 通讯 → 串口映射…</source>
        <translation>No comm.set: for the demo run ./run, or Communication → Port mapping…</translation>
    </message>
    <message>
        <source>查找位置：%1
无传感器时可运行 %2（它在 COM1 上模拟传感器）</source>
        <translation>Looked in: %1
Without a sensor run %2 (it plays a sensor on COM1)</translation>
    </message>
    <message>
        <source>通讯记录文件已停止：%1</source>
        <translation>Traffic file stopped: %1</translation>
    </message>
    <message>
        <source>（只收到站号 %1 的帧：可能是上一请求的迟到应答，或该地址上有第二台设备）</source>
        <translation> (only a frame from station %1 came: a late answer to an earlier request, or a second device at this address)</translation>
    </message>
    <message>
        <source>网关发送了 %1 字节未请求的数据，已丢弃</source>
        <translation>The gateway sent %1 bytes nobody asked for; dropped</translation>
    </message>
    <message>
        <source>传感器调试…</source>
        <translation>Sensor commissioning…</translation>
    </message>
    <message>
        <source>RS-485 方向控制</source>
        <translation>RS-485 direction control</translation>
    </message>
    <message>
        <source>没有自动收发切换的 RS-485 转换器靠 RTS 打开发送；下次打开端口时生效</source>
        <translation>An RS-485 converter without automatic direction switching sends only while RTS is raised; takes effect the next time the port opens</translation>
    </message>
    <message>
        <source>%1；下次打开端口时生效</source>
        <translation>%1; takes effect the next time the port opens</translation>
    </message>
    <message>
        <source>RS-485 方向控制设置未能保存</source>
        <translation>The RS-485 direction setting could not be saved</translation>
    </message>
    <message>
        <source>RTS 由驱动决定</source>
        <translation>RTS as the driver sets it</translation>
    </message>
    <message>
        <source>RTS 发送时有效（RS-485 收发切换）</source>
        <translation>RTS raised while sending (RS-485 direction switching)</translation>
    </message>
    <message>
        <source>RTS 开</source>
        <translation>RTS on</translation>
    </message>
    <message>
        <source>RTS 关</source>
        <translation>RTS off</translation>
    </message>
    <message>
        <source>DTR 由驱动决定</source>
        <translation>DTR as the driver sets it</translation>
    </message>
    <message>
        <source>DTR 开</source>
        <translation>DTR on</translation>
    </message>
    <message>
        <source>DTR 关</source>
        <translation>DTR off</translation>
    </message>
</context>
<context>
    <name>MessageHistory</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Message</translation>
    </message>
</context>
<context>
    <name>MessageHistoryWindow</name>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
</context>
<context>
    <name>OpenFailure</name>
    <message>
        <source>%1 打不开：链接 %1 指向的 %2 不存在（适配器拔出了？）</source>
        <translation>%1 cannot open: link %1 points to %2, which does not exist (adapter unplugged?)</translation>
    </message>
    <message>
        <source>%1 打不开：分配给它的适配器 %2 未插上</source>
        <translation>%1 cannot open: its assigned adapter %2 is not plugged in</translation>
    </message>
    <message>
        <source>%1 打不开：没有这个端口</source>
        <translation>%1 cannot open: no such port</translation>
    </message>
    <message>
        <source>%1 打不开：没有设备 %2；可在“通讯 → 串口映射…”中给 %1 分配适配器</source>
        <translation>%1 cannot open: no device %2; assign an adapter to %1 under Communication → Port mapping…</translation>
    </message>
    <message>
        <source>%1 打不开：无权读写 %2；请管理员开放它的读写权限</source>
        <translation>%1 cannot open: no permission to read and write %2; ask an administrator to grant it</translation>
    </message>
    <message>
        <source>%1 打不开：无权读写 %2（属组 %3）。修复：sudo usermod -aG %3 $USER，然后重新登录</source>
        <translation>%1 cannot open: no permission to read and write %2 (group %3). Fix: sudo usermod -aG %3 $USER, then log in again</translation>
    </message>
    <message>
        <source>%1 打不开：%2 正被占用（%3）</source>
        <translation>%1 cannot open: %2 is busy (%3)</translation>
    </message>
    <message>
        <source>%1 打不开：%2 正被其他程序占用：%3</source>
        <translation>%1 cannot open: %2 is in use by %3</translation>
    </message>
    <message>
        <source>%1 打不开：%2：%3</source>
        <translation>%1 cannot open: %2: %3</translation>
    </message>
    <message>
        <source>%1 打不开：没有分配适配器，板载串口已关闭；可在“通讯 → 串口映射…”中给 %1 分配适配器</source>
        <translation>%1 cannot open: no adapter assigned, and on-board ports are off; assign an adapter to %1 under Communication → Port mapping…</translation>
    </message>
    <message>
        <source>%1 未打开：%2 是系统控制台（内核在其上输出消息），不作串口使用</source>
        <translation>%1 not opened: %2 is the system console (the kernel writes its messages there), not used as a serial port</translation>
    </message>
    <message>
        <source>%1 打不开：没有这个设备</source>
        <translation>%1 cannot be opened: no such device</translation>
    </message>
</context>
<context>
    <name>OutcomeText</name>
    <message>
        <source> %1 ms</source>
        <translation> %1 ms</translation>
    </message>
    <message>
        <source>正常 %1 · 无应答 %2 · 校验错误 %3 · 异常 %4</source>
        <translation>OK %1 · no reply %2 · CRC error %3 · exception %4</translation>
    </message>
    <message>
        <source> · 应答不符 %1</source>
        <translation> · mismatched %1</translation>
    </message>
    <message>
        <source> · 已广播 %1</source>
        <translation> · broadcast %1</translation>
    </message>
    <message>
        <source> · 端口断开 %1</source>
        <translation> · port lost %1</translation>
    </message>
</context>
<context>
    <name>PortMappingDialog</name>
    <message>
        <source>串口映射</source>
        <translation>Port mapping</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>分配的适配器</source>
        <translation>Assigned adapter</translation>
    </message>
    <message>
        <source>现在通往</source>
        <translation>Now leads to</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>稳定名称</source>
        <translation>Stable name</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>分配给</source>
        <translation>Assigned to</translation>
    </message>
    <message>
        <source>选一个端口和一个已连接的设备，点“分配”。分配保存在设置目录的 ports.ini 里，重启程序、换个插口或换个插入顺序后仍然有效。设置目录里的 COMn 链接优先于分配。在“串口号”中重新选择该端口即按新的分配打开。</source>
        <translation>Select a port and a connected device, then press Assign. Assignments are kept in ports.ini in the settings directory and hold after a restart, another socket or another plug-in order. A COMn link in the settings directory takes precedence over an assignment. Choose the port again under Port to open it as assigned.</translation>
    </message>
    <message>
        <source>分配(&amp;A)</source>
        <translation>&amp;Assign</translation>
    </message>
    <message>
        <source>取消分配(&amp;U)</source>
        <translation>&amp;Unassign</translation>
    </message>
    <message>
        <source>刷新设备(&amp;R)</source>
        <translation>&amp;Refresh devices</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>已连接的串口设备：</source>
        <translation>Connected serial devices:</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>Ports:</translation>
    </message>
    <message>
        <source>没有找到串口设备。插上适配器后点“刷新设备”。</source>
        <translation>No serial devices found. Plug in an adapter and press Refresh devices.</translation>
    </message>
    <message>
        <source>链接 %1 → %2（链接优先）</source>
        <translation>Link %1 → %2 (the link takes precedence)</translation>
    </message>
    <message>
        <source>未能保存到 %1</source>
        <translation>Could not save to %1</translation>
    </message>
    <message>
        <source>已保存；但设置目录里的链接 %1 优先，删除它后分配才生效。</source>
        <translation>Saved; but the link %1 in the settings directory takes precedence: remove it for the assignment to apply.</translation>
    </message>
    <message>
        <source>已保存。%1 现在通往：%2</source>
        <translation>Saved. %1 now leads to: %2</translation>
    </message>
    <message>
        <source>分配网关(&amp;G)</source>
        <translation>Assign &amp;gateway</translation>
    </message>
    <message>
        <source>网络网关 主机：</source>
        <translation>Network gateway host:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>网关 %1</source>
        <translation>Gateway %1</translation>
    </message>
    <message>
        <source>网关地址无效：“%1”。请填主机名或 IP 地址（字母、数字、点、连字符）。</source>
        <translation>Not a gateway address: “%1”. Enter a host name or an IP address (letters, digits, dots, hyphens).</translation>
    </message>
    <message>
        <source>在 Windows 上端口 n 就是系统的 COMn，无需分配适配器；下面列出系统中的串口。没有硬件的 COMn 可以分配一个网络网关，分配保存在设置目录的 ports.ini 里。</source>
        <translation>On Windows port n is the system&apos;s COMn: no adapter needs assigning; the system&apos;s serial ports are listed below. A COMn with no hardware behind it can be assigned a network gateway, kept in ports.ini in the settings directory.</translation>
    </message>
    <message>
        <source>%1 是系统中的串口，不能分配网关；请选一个没有硬件的端口。</source>
        <translation>%1 is one of the system&apos;s serial ports and cannot be assigned a gateway; choose a port with no hardware behind it.</translation>
    </message>
</context>
<context>
    <name>PortTools</name>
    <message>
        <source>串口映射…</source>
        <translation>Port mapping…</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>缺少 %1</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>%1：%2 的小数超过四位</source>
        <translation>%1: %2 has more than four decimals</translation>
    </message>
    <message>
        <source>%1：%2 不是整数</source>
        <translation>%1: %2 is not a whole number</translation>
    </message>
    <message>
        <source>%1：%2 超出范围 %3</source>
        <translation>%1: %2 is outside the range %3</translation>
    </message>
    <message>
        <source>量程缩放系数</source>
        <translation>Scale factor</translation>
    </message>
    <message>
        <source>通讯方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>主动上传定时间隔</source>
        <translation>Upload interval</translation>
    </message>
    <message>
        <source>偏移量</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>不是 JSON：%1（第 %2 字节）</source>
        <translation>not JSON: %1 at byte %2</translation>
    </message>
    <message>
        <source>不是 luxprofile 文件（没有 &quot;format&quot;: &quot;luxprofile&quot;）</source>
        <translation>not a luxprofile (no &quot;format&quot;: &quot;luxprofile&quot;)</translation>
    </message>
    <message>
        <source>缺少格式版本 &quot;version&quot;</source>
        <translation>the format version is missing</translation>
    </message>
    <message>
        <source>不认识格式版本 %1（本程序读取版本 %2）</source>
        <translation>format version %1 is not known (this program reads version %2)</translation>
    </message>
    <message>
        <source>缺少 &quot;parameters&quot;</source>
        <translation>&quot;parameters&quot; is missing</translation>
    </message>
    <message>
        <source>address：%1 超出范围 %2-%3</source>
        <translation>address: %1 is outside the range %2-%3</translation>
    </message>
    <message>
        <source>不是数字</source>
        <translation>not a number</translation>
    </message>
    <message>
        <source>%1不是数字</source>
        <translation>%1 is not a number</translation>
    </message>
</context>
<context>
    <name>RecordingFile</name>
    <message>
        <source>磁盘已满</source>
        <translation>Disk full</translation>
    </message>
    <message>
        <source>无法恢复</source>
        <translation>cannot be recovered</translation>
    </message>
    <message>
        <source>旁边没有空闲的文件名</source>
        <translation>no free file name beside it</translation>
    </message>
    <message>
        <source>文件夹或文件的名称不是 UTF-8（显示为 �），按此名称写入会建立另一个文件；请换一个名称或文件夹</source>
        <translation>the name of the folder or file is not UTF-8 (shown as �); writing by this name would create another file: choose another name or folder</translation>
    </message>
</context>
<context>
    <name>RecordsDialogs</name>
    <message>
        <source>记录到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>文件 %1 已存在。</source>
        <translation>The file %1 already exists.</translation>
    </message>
    <message>
        <source>追加到文件末尾，还是替换整个文件？</source>
        <translation>Append to the end of the file, or replace the whole file?</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Append</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>导出通讯记录</source>
        <translation>Export traffic log</translation>
    </message>
    <message>
        <source>同时写入文件</source>
        <translation>Also write to a file</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>通讯记录写入文件</source>
        <translation>Write the traffic log to</translation>
    </message>
    <message>
        <source>文件:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>文件达到此大小时换新文件:</source>
        <translation>Start a new file at:</translation>
    </message>
    <message>
        <source>保留文件数（含正在写的）:</source>
        <translation>Files kept (with the one written):</translation>
    </message>
    <message>
        <source>导出趋势图片</source>
        <translation>Export the trend&apos;s picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;PDF 文件 (*.pdf)</source>
        <translation>PNG images (*.png);;PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>导出趋势数据</source>
        <translation>Export the trend&apos;s data</translation>
    </message>
</context>
<context>
    <name>RecordsMenu</name>
    <message>
        <source>通讯记录…</source>
        <translation>Traffic log…</translation>
    </message>
    <message>
        <source>开始记录…</source>
        <translation>Start recording…</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>趋势图…</source>
        <translation>Trend…</translation>
    </message>
</context>
<context>
    <name>RecordsViews</name>
    <message>
        <source>无法记录：%1</source>
        <translation>Cannot record: %1</translation>
    </message>
    <message>
        <source>记录中：%1 行</source>
        <translation>Recording: %1 rows</translation>
    </message>
    <message>
        <source>记录已停止：%1（%2 行已保存）</source>
        <translation>Recording stopped: %1 (%2 rows saved)</translation>
    </message>
    <message>
        <source>记录已结束：%1 行</source>
        <translation>Recording ended: %1 rows</translation>
    </message>
    <message>
        <source>无法记录 %1：%2</source>
        <translation>Cannot record %1: %2</translation>
    </message>
</context>
<context>
    <name>Reopening</name>
    <message>
        <source>%1 未重新打开：它经由的链接 %1 已不存在（原指向 %2），不会改开其他设备</source>
        <translation>%1 not reopened: the link %1 it was opened by is gone (it led to %2); no other device is opened instead</translation>
    </message>
    <message>
        <source>%1 未重新打开：它经由的适配器 %2 已不再分配给它，不会改开其他设备</source>
        <translation>%1 not reopened: the adapter %2 it was opened by is no longer assigned to it; no other device is opened instead</translation>
    </message>
    <message>
        <source>%1 未重新打开：它现在通往 %2，不是打开时的 %3；在“串口号”中重新选择 %1 即按新的通路打开</source>
        <translation>%1 not reopened: it now leads to %2, not to %3 as when it was opened; choose %1 again under Port to open it the new way</translation>
    </message>
</context>
<context>
    <name>ScanDialog</name>
    <message>
        <source>查找传感器</source>
        <translation>Find sensor</translation>
    </message>
    <message>
        <source>快速</source>
        <translation>Quick</translation>
    </message>
    <message>
        <source>每个串口、每个波特率发送一次读地址命令</source>
        <translation>Sends the address read once on every port at every baud rate</translation>
    </message>
    <message>
        <source>地址扫描</source>
        <translation>Address sweep</translation>
    </message>
    <message>
        <source>另外在每个波特率下逐一读取地址 1-35 的寄存器 0，较慢</source>
        <translation>Also reads register 0 at each address 1-35 at every baud rate; slower</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>使用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>没有可以打开的串口</source>
        <translation>No serial port that can be opened</translation>
    </message>
    <message>
        <source>正在查找…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>%1 (%2)，%3 波特  %p%</source>
        <translation>%1 (%2), %3 baud  %p%</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>完成  %p%</source>
        <translation>Done  %p%</translation>
    </message>
    <message>
        <source>找到 %1 个传感器，选中一行后按“使用”</source>
        <translation>Sensors found: %1. Select a row and press Use</translation>
    </message>
    <message>
        <source>已停止，未找到传感器</source>
        <translation>Stopped; no sensor found</translation>
    </message>
    <message>
        <source>未找到传感器</source>
        <translation>No sensor found</translation>
    </message>
    <message>
        <source>%1 (%2)，地址 1-35  %p%</source>
        <translation>%1 (%2), addresses 1-35  %p%</translation>
    </message>
    <message>
        <source>全部加入总线轮询</source>
        <translation>Add all to bus poll</translation>
    </message>
    <message>
        <source>把找到的每个地址加入“工具 → 总线轮询”的站号并打开它</source>
        <translation>Add every address found to the stations of Tools → Bus poll and open it</translation>
    </message>
</context>
<context>
    <name>ScanResultsModel</name>
    <message>
        <source>地址已应答，测量值未读到</source>
        <translation>Address answered; no reading</translation>
    </message>
    <message>
        <source>跳过：%1</source>
        <translation>Skipped: %1</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>光照度(Lux)</source>
        <translation>Illuminance (lux)</translation>
    </message>
    <message>
        <source>温度(℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>湿度(%RH)</source>
        <translation>Humidity (%RH)</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>SensorScanTool</name>
    <message>
        <source>查找传感器…</source>
        <translation>Find sensor…</translation>
    </message>
</context>
<context>
    <name>SensorScanner</name>
    <message>
        <source>端口不接受此波特率</source>
        <translation>The port refuses this baud rate</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>Cannot open</translation>
    </message>
    <message>
        <source>端口中途断开</source>
        <translation>The port went away</translation>
    </message>
</context>
<context>
    <name>SerialDevices</name>
    <message>
        <source>未检测到此端口</source>
        <translation>port not detected</translation>
    </message>
    <message>
        <source>无设备：链接 %1 指向的 %2 不存在</source>
        <translation>no device: link %1 points to %2, which does not exist</translation>
    </message>
    <message>
        <source>无设备：分配的适配器 %1 未插上</source>
        <translation>no device: assigned adapter %1 not plugged in</translation>
    </message>
    <message>
        <source>无设备：没有 %1</source>
        <translation>no device: no %1</translation>
    </message>
    <message>
        <source>%1（未检测到此串口）</source>
        <translation>%1 (serial port not detected)</translation>
    </message>
    <message>
        <source>%1（系统控制台，不使用）</source>
        <translation>%1 (system console, not used)</translation>
    </message>
    <message>
        <source>无设备：未分配适配器（板载串口已关闭）</source>
        <translation>no device: no adapter assigned (on-board ports are off)</translation>
    </message>
</context>
<context>
    <name>SerialTransport</name>
    <message>
        <source>驱动不接受 %1 波特率</source>
        <translation>the driver does not take %1 baud</translation>
    </message>
</context>
<context>
    <name>SettingsFiles</name>
    <message>
        <source>%1 未读取：%2</source>
        <translation>%1 not read: %2</translation>
    </message>
    <message>
        <source>%1 未能写入：%2</source>
        <translation>%1 could not be written: %2</translation>
    </message>
    <message>
        <source>%1 未读取：大于 %2 KiB</source>
        <translation>%1 not read: larger than %2 KiB</translation>
    </message>
    <message>
        <source>符号链接</source>
        <translation>a symbolic link</translation>
    </message>
    <message>
        <source>命名管道（FIFO）</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>a directory</translation>
    </message>
    <message>
        <source>设备或套接字</source>
        <translation>a device or socket</translation>
    </message>
    <message>
        <source>%1 未读取：它是%2，不是普通文件</source>
        <translation>%1 not read: it is %2, not a regular file</translation>
    </message>
    <message>
        <source>%1 是%2，不是普通文件，未写入</source>
        <translation>%1 is %2, not a regular file; not written</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>无法建立临时文件</source>
        <translation>no temporary file could be made</translation>
    </message>
    <message>
        <source>%1 不是普通文件，未写入</source>
        <translation>%1 is not a regular file; not written</translation>
    </message>
    <message>
        <source>它是%1，不是普通文件</source>
        <translation>it is %1, not a regular file</translation>
    </message>
    <message>
        <source>大于 %1 KiB</source>
        <translation>larger than %1 KiB</translation>
    </message>
</context>
<context>
    <name>TcpTransport</name>
    <message>
        <source>连接超时：%1</source>
        <translation>Connection timed out: %1</translation>
    </message>
    <message>
        <source>连接被拒绝：%1</source>
        <translation>Connection refused: %1</translation>
    </message>
    <message>
        <source>找不到主机：%1</source>
        <translation>Host not found: %1</translation>
    </message>
    <message>
        <source>无法连接 %1：%2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>连接已断开：%1</source>
        <translation>Connection lost: %1</translation>
    </message>
</context>
<context>
    <name>TrafficFile</name>
    <message>
        <source>%1 在写入中被移走，已写入的帧留在移走的文件中</source>
        <translation>%1 was moved while being written; the frames written stay in the moved file</translation>
    </message>
    <message>
        <source>%1 在写入中被删除，已写入的帧无法恢复：%2</source>
        <translation>%1 was deleted while being written; the frames written could not be recovered: %2</translation>
    </message>
    <message>
        <source>%1 在写入中被删除，已写入的帧已重新写回原处</source>
        <translation>%1 was deleted while being written; the frames written were written back in its place</translation>
    </message>
    <message>
        <source>%1 在写入中被换成了别的文件，已写入的帧无法恢复：%2</source>
        <translation>%1 was replaced by another file while being written; the frames written could not be recovered: %2</translation>
    </message>
    <message>
        <source>%1 在写入中被换成了别的文件（未写入它），已写入的帧保存在 %2</source>
        <translation>%1 was replaced by another file while being written (not written to); the frames written are kept in %2</translation>
    </message>
    <message>
        <source>；继续写入 %1</source>
        <translation>; writing goes on in %1</translation>
    </message>
    <message>
        <source>无法改名为 %1：%2</source>
        <translation>Cannot rename to %1: %2</translation>
    </message>
    <message>
        <source>；接着写入 %1</source>
        <translation>; writing goes on in %1</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
</context>
<context>
    <name>TrafficLogModel</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>响应(ms)</source>
        <translation>Response (ms)</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>回显</source>
        <translation>Echo</translation>
    </message>
</context>
<context>
    <name>TrafficLogWindow</name>
    <message>
        <source>通讯记录</source>
        <translation>Traffic log</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>导出失败：%1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>同时写入文件…</source>
        <translation>Also write to a file…</translation>
    </message>
    <message>
        <source>每一帧同时追加到文件中，文件达到设定大小时换新文件</source>
        <translation>Every frame is also appended to a file; a new file is started at the size set</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>写入 %1：%2 帧</source>
        <translation>Writing %1: %2 frames</translation>
    </message>
    <message>
        <source>写入 %1 已停止：%2</source>
        <translation>Writing %1 stopped: %2</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>光照度 (lx)</source>
        <translation>Illuminance (lx)</translation>
    </message>
    <message>
        <source>温度 (℃)</source>
        <translation>Temperature (℃)</translation>
    </message>
    <message>
        <source>湿度 (%RH)</source>
        <translation>Humidity (%RH)</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>站 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>最近 1 分钟</source>
        <translation>Last minute</translation>
    </message>
    <message>
        <source>最近 10 分钟</source>
        <translation>Last 10 minutes</translation>
    </message>
    <message>
        <source>最近 1 小时</source>
        <translation>Last hour</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>回到最新数据，随新数据移动</source>
        <translation>Back to the newest readings, following new ones</translation>
    </message>
    <message>
        <source>显示哪些端口和站号的曲线</source>
        <translation>Which ports&apos; and stations&apos; lines are drawn</translation>
    </message>
    <message>
        <source>导出图片…</source>
        <translation>Export picture…</translation>
    </message>
    <message>
        <source>导出数据…</source>
        <translation>Export data…</translation>
    </message>
    <message>
        <source>%1 · 站 %2</source>
        <translation>%1 · station %2</translation>
    </message>
    <message>
        <source>%1  无数据</source>
        <translation>%1  no reading</translation>
    </message>
    <message>
        <source>导出图片</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>无法写入 %1。</source>
        <translation>Cannot write %1.</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>WindowsPorts</name>
    <message>
        <source>%1（不存在）</source>
        <translation>%1 (not present)</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>TQ4812光照度传感器随机软件</source>
        <translation>TQ4812 illuminance sensor software</translation>
    </message>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>Cannot open the serial port; is it in use by another program?</translation>
    </message>
    <message>
        <source>示例传感仪器有限公司</source>
        <translation>Example Sensor Instruments Co., Ltd.</translation>
    </message>
    <message>
        <source>TQ4812B光照度传感器工具软件-%1 %2</source>
        <translation>TQ4812B illuminance sensor tool - %1 %2</translation>
    </message>
    <message>
        <source>MODBUS设置</source>
        <translation>Modbus settings</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation>Func.</translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>观察窗</source>
        <translation>Readings</translation>
    </message>
    <message>
        <source>光 照 度</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>温     度</source>
        <translation>Temp.</translation>
    </message>
    <message>
        <source>湿     度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>气     压</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>Communication status</translation>
    </message>
    <message>
        <source>误码率</source>
        <translation>Error count</translation>
    </message>
    <message>
        <source>测试统计</source>
        <translation>Tick count</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>量程缩放系数</source>
        <translation>Scale factor</translation>
    </message>
    <message>
        <source>值范围为：0.2000-5.0000</source>
        <translation>Range: 0.2000-5.0000</translation>
    </message>
    <message>
        <source>通讯方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>值范围为：1-查询方式  2-主动上传及查询兼容模式</source>
        <translation>1: polled only  2: active upload and polled</translation>
    </message>
    <message>
        <source>主动上传定时间隔</source>
        <translation>Upload interval</translation>
    </message>
    <message>
        <source>值范围为：1-65000</source>
        <translation>Range: 1-65000</translation>
    </message>
    <message>
        <source>偏移量</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>值范围为：50-2000,中间值为1000</source>
        <translation>Range: 50-2000, centre 1000</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>设备地址修改操作</source>
        <translation>Change device address</translation>
    </message>
    <message>
        <source>将地址       改为</source>
        <translation>From   to</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read address</translation>
    </message>
    <message>
        <source>数据查询操作</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation>Interval (ms)</translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>主动上传模式</source>
        <translation>Active upload</translation>
    </message>
    <message>
        <source>二次开发命令观察窗口</source>
        <translation>Command trace</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation>Request:</translation>
    </message>
    <message>
        <source>接收命令:</source>
        <translation>Reply:</translation>
    </message>
    <message>
        <source>本产品由%1开发 联系电话： %2 网址：%3</source>
        <translation>Made by %1  Phone: %2  Web: %3</translation>
    </message>
    <message>
        <source>你输入的设备地址格式有误!</source>
        <translation>The device address is not a valid number!</translation>
    </message>
    <message>
        <source>你输入的功能码格式有误!</source>
        <translation>The function code is not a valid number!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误!</source>
        <translation>The register count is not a valid number!</translation>
    </message>
    <message>
        <source>你输入的起始地址格式有误!</source>
        <translation>The start register is not a valid number!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误,正确的值应该为1-24!</source>
        <translation>The register count is invalid; it must be 1-24!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为50-60000!</source>
        <translation>The interval must be a number from 50 to 60000!</translation>
    </message>
    <message>
        <source>你输入的值有误!</source>
        <translation>The value is invalid!</translation>
    </message>
    <message>
        <source>你输入的原设备地址格式有误!</source>
        <translation>The present device address is not a valid number!</translation>
    </message>
    <message>
        <source>你输入的目标设备地址格式有误!</source>
        <translation>The new device address is not a valid number!</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35</source>
        <translation>Enter a valid device address, from 1 to 35</translation>
    </message>
    <message>
        <source>请选择端口</source>
        <translation>Choose a port</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The selected serial port is in use by another device!</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System information</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Serial port settings saved</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System notice</translation>
    </message>
    <message>
        <source>串口设置保存失败</source>
        <translation>Serial port settings could not be saved</translation>
    </message>
    <message>
        <source>你输入的设备地址格式有误,正确的值应该为0-247!</source>
        <translation>The device address is invalid; it must be 0-247!</translation>
    </message>
    <message>
        <source>你输入的波特率格式有误,正确的值应该为1-32767!</source>
        <translation>The baud rate is invalid; it must be a whole number 1-32767!</translation>
    </message>
    <message>
        <source>地址值范围为：1-35</source>
        <translation>Address: 1-35</translation>
    </message>
    <message>
        <source>串口设置保存失败：%1</source>
        <translation>Serial port settings could not be saved: %1</translation>
    </message>
    <message>
        <source>设备地址 0 是广播地址，读取不会有任何设备应答，请输入 1-247!</source>
        <translation>Station 0 is the broadcast address: no device answers a read there. Enter 1-247!</translation>
    </message>
</context>
<context>
    <name>lux::Commissioner</name>
    <message>
        <source>参数未能读出</source>
        <translation>parameters not read</translation>
    </message>
    <message>
        <source>配置未通过回读校验</source>
        <translation>profile not verified</translation>
    </message>
    <message>
        <source>无法检查地址 %1</source>
        <translation>address %1 could not be checked</translation>
    </message>
    <message>
        <source>地址修改未得到确认</source>
        <translation>address change not confirmed</translation>
    </message>
    <message>
        <source>新地址上没有测量应答</source>
        <translation>no measurement at the new address</translation>
    </message>
</context>
<context>
    <name>luxctl</name>
    <message>
        <source>luxctl --help 列出命令和选项。</source>
        <translation>luxctl --help lists the commands and options.</translation>
    </message>
    <message>
        <source>--settings-dir %1：没有这个目录</source>
        <translation>--settings-dir %1: no such directory</translation>
    </message>
    <message>
        <source>--port、--device、--rtu-tcp 和 --modbus-tcp 最多只能用一个</source>
        <translation>at most one of --port, --device, --rtu-tcp and --modbus-tcp</translation>
    </message>
    <message>
        <source>--port：应为 COM1 到 COM255，不是“%1”</source>
        <translation>--port: COM1 to COM255, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--device：应为一个路径</source>
        <translation>--device: a path</translation>
    </message>
    <message>
        <source>--%1：应为 HOST:PORT，不是“%2”</source>
        <translation>--%1: HOST:PORT, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--baud：波特率应为 1 到 %1，不是“%2”</source>
        <translation>--baud: a rate from 1 to %1, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--station：应为 0 到 %1，不是“%2”</source>
        <translation>--station: 0 to %1, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--timeout：应为 %1 到 %2 ms，不是“%3”</source>
        <translation>--timeout: %1 to %2 ms, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>缺少命令（luxctl --help 列出所有命令）</source>
        <translation>a command is missing (luxctl --help lists them)</translation>
    </message>
    <message>
        <source>read 不接受参数</source>
        <translation>read takes no arguments</translation>
    </message>
    <message>
        <source>watch 只接受选项</source>
        <translation>watch takes options only</translation>
    </message>
    <message>
        <source>watch 需要 --interval MS</source>
        <translation>watch needs --interval MS</translation>
    </message>
    <message>
        <source>listen 只接受选项</source>
        <translation>listen takes options only</translation>
    </message>
    <message>
        <source>param get 只接受一个名称</source>
        <translation>param get takes one name</translation>
    </message>
    <message>
        <source>param get：应为 scale、mode、interval、offset 或 all，不是“%1”</source>
        <translation>param get: scale, mode, interval, offset or all, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>应为 param set NAME VALUE</source>
        <translation>param set NAME VALUE</translation>
    </message>
    <message>
        <source>param set：应为 scale、mode、interval 或 offset，不是“%1”</source>
        <translation>param set: scale, mode, interval or offset, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>应为 param get 或 param set</source>
        <translation>param get or param set</translation>
    </message>
    <message>
        <source>address set：新地址应为 %1 到 %2，不是“%3”</source>
        <translation>address set: a new address from %1 to %2, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>应为 address get 或 address set NEW</source>
        <translation>address get, or address set NEW</translation>
    </message>
    <message>
        <source>--save：应为一个文件</source>
        <translation>--save: a file</translation>
    </message>
    <message>
        <source>应为 profile read [--save FILE]、profile diff FILE 或 profile apply FILE</source>
        <translation>profile read [--save FILE], profile diff FILE or profile apply FILE</translation>
    </message>
    <message>
        <source>profile：站号 0 是广播，没有传感器应答</source>
        <translation>profile: station 0 is a broadcast, which no sensor answers</translation>
    </message>
    <message>
        <source>scan 只接受选项</source>
        <translation>scan takes options only</translation>
    </message>
    <message>
        <source>bus 只接受选项</source>
        <translation>bus takes options only</translation>
    </message>
    <message>
        <source>bus 需要 --stations LIST 和 --interval MS</source>
        <translation>bus needs --stations LIST and --interval MS</translation>
    </message>
    <message>
        <source>publish 只接受选项</source>
        <translation>publish takes options only</translation>
    </message>
    <message>
        <source>publish 需要 --mqtt mqtt://HOST[:PORT]</source>
        <translation>publish needs --mqtt mqtt://HOST[:PORT]</translation>
    </message>
    <message>
        <source>未知命令“%1”（luxctl --help 列出所有命令）</source>
        <translation>unknown command &quot;%1&quot; (luxctl --help lists them)</translation>
    </message>
    <message>
        <source>%1 不接受 --%2</source>
        <translation>%1 does not take --%2</translation>
    </message>
    <message>
        <source>--interval：应为 %1 到 %2 ms，不是“%3”</source>
        <translation>--interval: %1 to %2 ms, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>--count：应为 1 或更大，不是“%1”</source>
        <translation>--count: 1 or more, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--csv：一个文件，或 - 表示标准输出</source>
        <translation>--csv: a file, or - for standard output</translation>
    </message>
    <message>
        <source>--csv - 和 --json 都写到标准输出；请选其一</source>
        <translation>--csv - and --json both write to standard output; choose one</translation>
    </message>
    <message>
        <source>--stations：应为站号 1-%1，如 1-5,7，不是“%2”</source>
        <translation>--stations: stations 1-%1 such as 1-5,7, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>publish：站号 0 是广播，没有传感器应答；请用 --station 或 --stations</source>
        <translation>publish: station 0 is a broadcast, which no sensor answers; --station or --stations</translation>
    </message>
    <message>
        <source>%1，正在重试…</source>
        <translation>%1, trying again…</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>the port went away</translation>
    </message>
    <message>
        <source>已重新连接 %1</source>
        <translation>Reconnected %1</translation>
    </message>
    <message>
        <source>scan 经由端口列表（所有端口，或 --port COMn）</source>
        <translation>scan goes through the port list (all ports, or --port COMn)</translation>
    </message>
    <message>
        <source>scan：%1 不通往任何设备</source>
        <translation>scan: %1 leads to no device</translation>
    </message>
    <message>
        <source>scan：没有端口通往设备</source>
        <translation>scan: no port leads to a device</translation>
    </message>
    <message>
        <source>%1（%2 波特）：%3</source>
        <translation>%1 at %2: %3</translation>
    </message>
    <message>
        <source>scan：没有传感器应答</source>
        <translation>scan: no sensor answered</translation>
    </message>
    <message>
        <source>profile apply：站 %1 的读取没有应答；什么也没写入</source>
        <translation>profile apply: station %1 answered no read; nothing written</translation>
    </message>
    <message>
        <source>listen：Modbus TCP 网关不转发传感器主动上传的帧；--rtu-tcp 可以</source>
        <translation>listen: a Modbus TCP gateway passes on no frames the sensor pushes; --rtu-tcp does</translation>
    </message>
    <message>
        <source>param set %1：“%2”不是传感器能接受的值</source>
        <translation>param set %1: &quot;%2&quot; is not a value the sensor can be given</translation>
    </message>
    <message>
        <source>在每个值读出并核对之前就停止了</source>
        <translation>stopped before every value was read and verified</translation>
    </message>
    <message>
        <source>%1：站号 0 是广播地址，没有传感器应答；什么也没发送（--station 1-%2）</source>
        <translation>%1: station 0 is the broadcast address, which no sensor answers; nothing was sent (--station 1-%2)</translation>
    </message>
    <message>
        <source>address set：--station 0 会把总线上每个传感器的地址都设为 %1；什么也没发送（确要如此请加 --force）</source>
        <translation>address set: --station 0 gives every sensor on the bus the address %1; nothing was sent (--force to do it)</translation>
    </message>
    <message>
        <source>站号 0 是广播地址，没有传感器应答；什么也没发送</source>
        <translation>station 0 is the broadcast address, which no sensor answers; nothing was sent</translation>
    </message>
    <message>
        <source>CSV 文件 %1：%2</source>
        <translation>CSV file %1: %2</translation>
    </message>
    <message>
        <source>CSV 文件 %1 停止写入：%2</source>
        <translation>CSV file %1: writing stopped: %2</translation>
    </message>
    <message>
        <source>配置文件 %1 打不开：%2</source>
        <translation>profile %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>配置文件 %1 不能使用：%2</source>
        <translation>profile %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>commission 只接受选项</source>
        <translation>commission takes options only</translation>
    </message>
    <message>
        <source>commission 需要 --first N，即分配的第一个地址（%1 到 %2）</source>
        <translation>commission needs --first N, the first address given (%1 to %2)</translation>
    </message>
    <message>
        <source>bus --check 需要 --stations LIST</source>
        <translation>bus --check needs --stations LIST</translation>
    </message>
    <message>
        <source>在 shell、脚本或服务中使用光照度传感器：每个读数一行，加 --json 则每行一个 JSON 对象。
详见 luxctl(1)。

命令：
  read                         读一次寄存器 0-2：光照度、温度、湿度
  watch --interval MS [--count N] [--csv FILE|-]
                               循环读取；CSV 与窗口的 CSV 记录相同
  listen [--count N]           接收传感器主动上传（通讯方式 2）的帧
  param get [scale|mode|interval|offset|all]
  param set NAME VALUE         scale 按窗口中的写法（1.0000），发送时乘以 10000
  address get                  读地址（FA 25 ...）
  address set NEW              把 --station 的地址改为 NEW（1-35）
  profile read [--save FILE]   读四个参数；可保存为 .luxprofile 配置文件
  profile diff FILE            传感器与配置文件比较：相同退出 0，不同退出 5
  profile apply FILE           写入不同的值，再全部回读：每个值都校验通过才退出 0，
                               回读的值不同时退出 5
  commission --first N [--profile FILE] [--record FILE.csv] [--count N] [--check-bus]
             [--note TEXT]     逐个分配地址：等待每个新传感器（每次只接一个），
                               给它下一个地址，应用配置并回读每个值
  scan [--sweep]               在每个端口、每种波特率上查找，同“工具 → 查找传感器”
  bus --stations LIST --interval MS [--count N] [--csv FILE|-]
  bus --stations LIST --check FILE
                               每个站与配置文件比较：same、differs 或 silent
  publish --mqtt mqtt[s]://HOST[:PORT][/PREFIX] [--stations LIST] [--interval MS] [--count N]
          [--ha-discovery] [--mqtt-ca FILE] [--mqtt-user NAME --mqtt-password-file FILE] ...
                               把读数发布到 MQTT 代理，主题 PREFIX/&lt;station&gt;/state
  publish --config FILE        同上，所有选项来自一个 INI 文件（作为服务运行）

不带连接选项时：使用 comm.set 中保存的端口和波特率，与窗口启动时相同。
退出状态：0 每次交换都有应答（或为广播）；1 用法、端口或连接错误；2 有交换未应答；
3 被拒绝（异常码）；4 乱码或不匹配。多次交换时取最差的一个，顺序为 1、2、4、3。
5：profile diff 发现差异，或 profile apply 回读的值与配置不同。</source>
        <translation>The light sensor from a shell, a script or a service: one line per reading, or one JSON object
per line with --json. Also in luxctl(1).

Commands:
  read                         registers 0-2 once: lux, temperature, humidity
  watch --interval MS [--count N] [--csv FILE|-]
                               the loop; the CSV as the window&apos;s recording writes it
  listen [--count N]           frames the sensor pushes in active upload (mode 2)
  param get [scale|mode|interval|offset|all]
  param set NAME VALUE         scale as typed in the window (1.0000), sent x10000
  address get                  the address read (FA 25 ...)
  address set NEW              from --station to NEW (1-35)
  profile read [--save FILE]   the four parameters; saved as a .luxprofile
  profile diff FILE            the sensor against a profile: exit 0 same, 5 differs
  profile apply FILE           writes what differs, reads all back: exit 0 only when
                               every value is verified, 5 when a read-back differs
  commission --first N [--profile FILE] [--record FILE.csv] [--count N] [--check-bus]
             [--note TEXT]     the guided address assignment: waits for each new sensor
                               (connect only one at a time), gives it the next address,
                               applies the profile with every value read back
  scan [--sweep]               every port at every rate, as Tools &gt; Find sensor
  bus --stations LIST --interval MS [--count N] [--csv FILE|-]
  bus --stations LIST --check FILE
                               each station against a profile: same, differs or silent
  publish --mqtt mqtt[s]://HOST[:PORT][/PREFIX] [--stations LIST] [--interval MS] [--count N]
          [--ha-discovery] [--mqtt-ca FILE] [--mqtt-user NAME --mqtt-password-file FILE] ...
                               readings to an MQTT broker, topic PREFIX/&lt;station&gt;/state
  publish --config FILE        the same with every option from an INI file (a service)

Without a connection option: the port and rate saved in comm.set, as the window starts.
Exit status: 0 every exchange answered (or broadcast); 1 usage, port or connection error;
2 an exchange unanswered; 3 refused (an exception); 4 garbled or mismatched. Several
exchanges: the worst one, in the order 1, 2, 4, 3. 5: profile diff found a difference, or
profile apply read back a value other than the profile&apos;s.</translation>
    </message>
    <message>
        <source>按窗口的端口规则找 COMn（设置目录中的 COMn 链接或已分配的适配器）。</source>
        <translation>COMn by the window&apos;s port rule (a COMn link or an adapter assigned in the settings directory).</translation>
    </message>
    <message>
        <source>直接打开的串口设备。</source>
        <translation>A serial device opened directly.</translation>
    </message>
    <message>
        <source>经 TCP 传送 RTU 帧（透明串口服务器）。</source>
        <translation>RTU frames over TCP (a transparent serial server).</translation>
    </message>
    <message>
        <source>Modbus TCP；单元标识即站号。</source>
        <translation>Modbus TCP; the unit id is the station.</translation>
    </message>
    <message>
        <source>波特率（默认：comm.set 中的，否则 9600）。</source>
        <translation>Line rate (default: comm.set&apos;s, else 9600).</translation>
    </message>
    <message>
        <source>站号，0-247（默认 1；0 为广播）。</source>
        <translation>Station address, 0-247 (default 1; 0 is a broadcast).</translation>
    </message>
    <message>
        <source>应答超时，单位 ms，100-60000（默认：luxtool.ini 中的，否则 1000）。</source>
        <translation>Response timeout in ms, 100-60000 (default: luxtool.ini&apos;s, else 1000).</translation>
    </message>
    <message>
        <source>每次交换输出一行 JSON 对象。</source>
        <translation>One JSON object per line per exchange.</translation>
    </message>
    <message>
        <source>comm.set、ports.ini、luxtool.ini 和 COMn 链接所在的目录（默认：luxtool 的）。</source>
        <translation>Where comm.set, ports.ini, luxtool.ini and the COMn links are (default: luxtool&apos;s).</translation>
    </message>
    <message>
        <source>watch、bus、publish：从一次请求（一轮）到下一次的 ms 数，50-60000。</source>
        <translation>watch, bus, publish: ms from one request (round) to the next, 50-60000.</translation>
    </message>
    <message>
        <source>watch、listen、bus、publish：N 个读数后停止（默认：直到 Ctrl-C）。</source>
        <translation>watch, listen, bus, publish: stop after N readings (default: until Ctrl-C).</translation>
    </message>
    <message>
        <source>watch、bus：读数以 CSV 写入 FILE（追加）或 -（标准输出）。</source>
        <translation>watch, bus: the readings as CSV to FILE (appended) or - (standard output).</translation>
    </message>
    <message>
        <source>scan：在每个端口和波特率上还逐一询问地址 1-35。</source>
        <translation>scan: also ask every address 1-35 at every port and rate.</translation>
    </message>
    <message>
        <source>bus、publish：站号，如 1-5,7。</source>
        <translation>bus, publish: stations such as 1-5,7.</translation>
    </message>
    <message>
        <source>publish：MQTT 代理，mqtt://HOST[:PORT][/PREFIX]。</source>
        <translation>publish: the broker, mqtt://HOST[:PORT][/PREFIX].</translation>
    </message>
    <message>
        <source>在标准错误输出中说明每次交换的判定及原因，以及每次重新连接。</source>
        <translation>Say to standard error how each exchange was judged and why, and each reconnect.</translation>
    </message>
    <message>
        <source>address set：允许 --station 0，即把总线上每个传感器都设为新地址。</source>
        <translation>address set: allow --station 0, which gives every sensor on the bus the new address.</translation>
    </message>
    <message>
        <source>profile read：把读到的值保存为配置文件（.luxprofile）。</source>
        <translation>profile read: save the values as a profile file (.luxprofile).</translation>
    </message>
    <message>
        <source>commission：第一个传感器得到的地址，1-35。</source>
        <translation>commission: the address the first sensor gets, 1-35.</translation>
    </message>
    <message>
        <source>commission：应用到每个传感器的配置文件。</source>
        <translation>commission: the profile applied to every sensor.</translation>
    </message>
    <message>
        <source>commission：调试记录，每个传感器一行 CSV（追加）。</source>
        <translation>commission: the commissioning record, one CSV row per sensor (appended).</translation>
    </message>
    <message>
        <source>commission：跳过线上已有其他传感器应答的地址。</source>
        <translation>commission: skip an address another sensor on the line answers.</translation>
    </message>
    <message>
        <source>commission：写入记录每一行的操作员备注。</source>
        <translation>commission: the operator&apos;s note in each row of the record.</translation>
    </message>
    <message>
        <source>bus：把每个站与此配置文件比较，而不是轮询。</source>
        <translation>bus: compare every station with this profile instead of polling.</translation>
    </message>
    <message>
        <source>publish：为每个站的三个传感器发送 Home Assistant MQTT 发现配置。</source>
        <translation>publish: Home Assistant MQTT discovery for each station&apos;s three sensors.</translation>
    </message>
    <message>
        <source>publish，mqtts://：签发代理证书的证书颁发机构（默认：系统的）。</source>
        <translation>publish, mqtts://: the authority that signed the broker&apos;s certificate (default: the system&apos;s).</translation>
    </message>
    <message>
        <source>publish，mqtts://：客户端证书（PEM），与 --mqtt-key 一起使用。</source>
        <translation>publish, mqtts://: a client certificate (PEM), with --mqtt-key.</translation>
    </message>
    <message>
        <source>publish，mqtts://：客户端证书的私钥（PEM，未加密）。</source>
        <translation>publish, mqtts://: the client certificate&apos;s key (PEM, unencrypted).</translation>
    </message>
    <message>
        <source>publish：代理认可的用户名。</source>
        <translation>publish: the user name the broker knows.</translation>
    </message>
    <message>
        <source>publish：密码，取文件的第一行（否则取 LUXCTL_MQTT_PASSWORD；不接受命令行参数）。</source>
        <translation>publish: the password, the file&apos;s first line (else LUXCTL_MQTT_PASSWORD; never an argument).</translation>
    </message>
    <message>
        <source>publish，mqtts://：接受签发给其他主机名的代理证书。</source>
        <translation>publish, mqtts://: accept a broker certificate made out to another host name.</translation>
    </message>
    <message>
        <source>publish：代理保留每个站的最后一个读数（retained）。</source>
        <translation>publish: the broker keeps each station&apos;s last reading (retained).</translation>
    </message>
    <message>
        <source>publish：一个站连续 N 次失败后为离线，1-1000（默认 3）。</source>
        <translation>publish: a station is offline after N failures in a row, 1-1000 (default 3).</translation>
    </message>
    <message>
        <source>publish --ha-discovery：S 秒内没有新值时 Home Assistant 忘掉该值。</source>
        <translation>publish --ha-discovery: Home Assistant forgets a value after S seconds without a new one.</translation>
    </message>
    <message>
        <source>publish --ha-discovery：Home Assistant 的发现前缀（默认 homeassistant）。</source>
        <translation>publish --ha-discovery: Home Assistant&apos;s discovery prefix (default homeassistant).</translation>
    </message>
    <message>
        <source>publish：与 --count 一起使用时，连不上代理 S 秒后结束（退出 1）（默认 30）。</source>
        <translation>publish: with --count, end (exit 1) after S seconds without the broker (default 30).</translation>
    </message>
    <message>
        <source>从 INI 文件读取选项，每个选项一行 &quot;name = value&quot;（开关写 true）；命令行上给出的优先。</source>
        <translation>Options from an INI file, one &quot;name = value&quot; per option (true for a switch); the command line&apos;s own win.</translation>
    </message>
    <message>
        <source>调试记录 %1：%2</source>
        <translation>record %1: %2</translation>
    </message>
    <message>
        <source>只接上下一个传感器（它将得到地址 %1）；等待它应答读地址</source>
        <translation>connect only the next sensor (it gets address %1); waiting for it to answer the address read</translation>
    </message>
    <message>
        <source>仍在等待传感器（%1 秒）</source>
        <translation>still waiting for a sensor (%1 s)</translation>
    </message>
    <message>
        <source>读地址有不止一个传感器应答：每次只接一个新传感器</source>
        <translation>more than one sensor answers the address read: connect only one new sensor at a time</translation>
    </message>
    <message>
        <source>刚得到地址 %1 的传感器仍在应答：请换上下一个</source>
        <translation>the sensor given address %1 still answers: replace it with the next one</translation>
    </message>
    <message>
        <source>地址 %1 在总线上已有应答：改试下一个</source>
        <translation>address %1 answers already on the bus: trying the next</translation>
    </message>
    <message>
        <source>直到 35 已没有可分配的地址</source>
        <translation>no address left up to 35</translation>
    </message>
    <message>
        <source>地址 %1 上有传感器应答</source>
        <translation>a sensor answers at address %1</translation>
    </message>
    <message>
        <source>已分配地址 %1</source>
        <translation>address %1 given</translation>
    </message>
    <message>
        <source>传感器 %1 -&gt; %2：</source>
        <translation>sensor at %1 -&gt; %2: </translation>
    </message>
    <message>
        <source>已校验</source>
        <translation>verified</translation>
    </message>
    <message>
        <source>未通过校验（%1）</source>
        <translation>NOT VERIFIED (%1)</translation>
    </message>
    <message>
        <source>read, watch, listen, param, address, profile, commission, scan, bus 或 publish。</source>
        <translation>read, watch, listen, param, address, profile, commission, scan, bus or publish.</translation>
    </message>
    <message>
        <source>网关发送了 %1 字节未请求的数据，已丢弃</source>
        <translation>the gateway sent %1 bytes nobody asked for; dropped</translation>
    </message>
    <message>
        <source>串口已断开（%1）</source>
        <translation>the port went away (%1)</translation>
    </message>
    <message>
        <source>publish：代理 S 秒没有消息时发 ping，再过约 S 秒仍无应答视为断开，5-3600（默认 60）。</source>
        <translation>publish: a broker silent for S seconds is pinged, and taken for gone about S seconds later, 5-3600 (default 60).</translation>
    </message>
    <message>
        <source>已停止：线上的请求已发出，未等到它的应答</source>
        <translation>stopped: the request on the line went out, its answer was not waited for</translation>
    </message>
    <message>
        <source>--config：无法读取“%1”</source>
        <translation>--config: cannot read &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--config %1：不是 INI 文件</source>
        <translation>--config %1: not an INI file</translation>
    </message>
    <message>
        <source>--config %1：</source>
        <translation>--config %1: </translation>
    </message>
    <message>
        <source>密码放在单独的文件里，由 mqtt-password-file 指明</source>
        <translation>the password goes in a file of its own, named by mqtt-password-file</translation>
    </message>
    <message>
        <source>没有选项“%1”</source>
        <translation>no option &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1：应为 true 或 false，不是“%2”</source>
        <translation>%1: true or false, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--mqtt-ca、--mqtt-cert、--mqtt-key 和 --mqtt-insecure 只用于 mqtts:// 代理</source>
        <translation>--mqtt-ca, --mqtt-cert, --mqtt-key and --mqtt-insecure are for mqtts:// brokers</translation>
    </message>
    <message>
        <source>--mqtt-cert 和 --mqtt-key 须一起给出</source>
        <translation>--mqtt-cert and --mqtt-key go together</translation>
    </message>
    <message>
        <source>--mqtt-password-file 需要 --mqtt-user</source>
        <translation>--mqtt-password-file needs --mqtt-user</translation>
    </message>
    <message>
        <source>--offline-after：应为 1 到 1000 次失败，不是“%1”</source>
        <translation>--offline-after: 1 to 1000 failures, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--expire-after：应为 1 到 604800 秒，不是“%1”</source>
        <translation>--expire-after: 1 to 604800 s, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--expire-after 须与 --ha-discovery 一起使用</source>
        <translation>--expire-after goes with --ha-discovery</translation>
    </message>
    <message>
        <source>--discovery-prefix：应为不含 + 或 #、两端不是 / 的主题，不是“%1”</source>
        <translation>--discovery-prefix: a topic without + or # and no / at either end, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--discovery-prefix 须与 --ha-discovery 一起使用</source>
        <translation>--discovery-prefix goes with --ha-discovery</translation>
    </message>
    <message>
        <source>--give-up：应为 1 到 86400 秒，不是“%1”</source>
        <translation>--give-up: 1 to 86400 s, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>只能有一个 --config</source>
        <translation>one --config</translation>
    </message>
    <message>
        <source>--mqtt-password-file %1：%2</source>
        <translation>--mqtt-password-file %1: %2</translation>
    </message>
    <message>
        <source>--mqtt-password-file %1：第一行是空的</source>
        <translation>--mqtt-password-file %1: the first line is empty</translation>
    </message>
    <message>
        <source>MQTT：%1 已 %2 秒连不上%3；放弃：%5 条读数中 %4 条未送达</source>
        <translation>MQTT: %1 unreachable for %2 s%3; giving up: %4 of %5 readings not delivered</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>MQTT：已连接 %1</source>
        <translation>MQTT: connected to %1</translation>
    </message>
    <message>
        <source>MQTT：%1 连不上%2；读数排队，代理恢复后发送</source>
        <translation>MQTT: %1 unreachable%2; readings wait and are sent once it is back</translation>
    </message>
    <message>
        <source>MQTT：%1 拒绝了连接：%2</source>
        <translation>MQTT: %1 refused the connection: %2</translation>
    </message>
    <message>
        <source>MQTT：%1 条读数已送达，%2 条超出上限被丢弃，%3 条未送达</source>
        <translation>MQTT: %1 readings delivered, %2 dropped past the bound, %3 not delivered</translation>
    </message>
    <message>
        <source>代理在保活时间内没有应答</source>
        <translation>broker did not answer within the keepalive</translation>
    </message>
    <message>
        <source>连接被拒绝：不接受的协议版本。</source>
        <translation>Connection Refused: unacceptable protocol version.</translation>
    </message>
    <message>
        <source>连接被拒绝：客户端标识被拒。</source>
        <translation>Connection Refused: identifier rejected.</translation>
    </message>
    <message>
        <source>连接被拒绝：代理不可用。</source>
        <translation>Connection Refused: broker unavailable.</translation>
    </message>
    <message>
        <source>连接被拒绝：用户名或密码错误。</source>
        <translation>Connection Refused: bad user name or password.</translation>
    </message>
    <message>
        <source>连接被拒绝：未获授权。</source>
        <translation>Connection Refused: not authorised.</translation>
    </message>
    <message>
        <source>--mqtt：应为 mqtt://HOST[:PORT][/PREFIX] 或 mqtts://HOST[:PORT][/PREFIX]，不是“%1”</source>
        <translation>--mqtt: mqtt://HOST[:PORT][/PREFIX] or mqtts://HOST[:PORT][/PREFIX], not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--mqtt：URL 中不能有用户、查询或片段（用 --mqtt-user、--mqtt-password-file）</source>
        <translation>--mqtt: no user, query or fragment in the URL (--mqtt-user, --mqtt-password-file)</translation>
    </message>
    <message>
        <source>--mqtt：应为不含 + 或 # 的主题前缀，不是“%1”</source>
        <translation>--mqtt: a topic prefix without + or #, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>串口的 RTS：toggle（发送时有效，用于 RS-485 收发切换）、on 或 off（默认：luxtool.ini 中的，否则由驱动决定）。</source>
        <translation>RTS on a serial line: toggle (raised while sending, for RS-485), on or off (default: luxtool.ini&apos;s, else the driver&apos;s).</translation>
    </message>
    <message>
        <source>串口的 DTR：on 或 off（默认：luxtool.ini 中的，否则由驱动决定）。</source>
        <translation>DTR on a serial line: on or off (default: luxtool.ini&apos;s, else the driver&apos;s).</translation>
    </message>
    <message>
        <source>--rts：应为 toggle、on 或 off，不是“%1”</source>
        <translation>--rts: toggle, on or off, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--dtr：应为 on 或 off，不是“%1”</source>
        <translation>--dtr: on or off, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--rts 和 --dtr 只用于串口，不用于 --rtu-tcp 或 --modbus-tcp</source>
        <translation>--rts and --dtr are only for a serial port, not for --rtu-tcp or --modbus-tcp</translation>
    </message>
    <message>
        <source>--rts 和 --dtr 只用于串口；%1 分配的是网关 %2</source>
        <translation>--rts and --dtr are only for a serial port; %1 is assigned the gateway %2</translation>
    </message>
    <message>
        <source>profile read --save：%1</source>
        <translation>profile read --save: %1</translation>
    </message>
    <message>
        <source>%1 %2：名称中有不是 UTF-8 的字节，无法按此名称打开</source>
        <translation>%1 %2: the name holds bytes that are not UTF-8 and cannot be opened by it</translation>
    </message>
    <message>
        <source>MQTT：%1 拒绝了连接：%2；读数排队，稍后重试</source>
        <translation>MQTT: %1 refused the connection: %2; readings wait, and it is tried again</translation>
    </message>
</context>
<context>
    <name>luxdemo</name>
    <message>
        <source>luxtool 演示</source>
        <translation>luxtool demo</translation>
    </message>
    <message>
        <source>无法创建演示设置文件夹 %1。</source>
        <translation>The demo settings folder %1 cannot be made.</translation>
    </message>
    <message>
        <source>无法写入 %1 中的 ports.ini：COM1 不是模拟传感器。</source>
        <translation>ports.ini in %1 cannot be written: COM1 is not the simulated sensor.</translation>
    </message>
    <message>
        <source>模拟传感器未能启动（%1 到 %2 的本机端口都被占用？）；luxtool 照常启动，但 COM1 不会应答。</source>
        <translation>The simulated sensor did not start (no loopback port from %1 to %2 was free?); luxtool starts without it, and COM1 will not answer.</translation>
    </message>
</context>
</TS>
